// Inside the launcher: the start record with its environment edits and pipe redirections,
// and the environment the child gets. Used by the launcher and by tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace LinuxEx {

enum ForkStatus { FORK_STATUS_BEFORE, FORK_STATUS_PARENT, FORK_STATUS_CHILD };

struct Redirection {
  int target = -1;      // the descriptor number the child sees
  int* slot = nullptr;  // receives the parent's end
  bool childWrites = false;
  int readEnd = -1;
  int writeEnd = -1;
  ForkStatus status = FORK_STATUS_BEFORE;

  int ChildEnd() const { return childWrites ? writeEnd : readEnd; }
  // Closes the ends that belong closed in the current status (see the .cc).
  void Close();
};

// The name of an edit: its text before the first '=' (the whole text without one).
std::string EditName(const std::string& edit);

// The environment of the child: `inherited` (entries without '=' dropped) with the edits
// applied in place, then the unconsumed setting edits appended in order.
std::vector<std::string> BuildChildEnvironment(const char* const* inherited,
                                               const std::vector<std::string>& edits);

class LinuxExProcess {
 public:
  explicit LinuxExProcess(std::string commandLine) : commandLine_(std::move(commandLine)) {}
  ~LinuxExProcess();
  LinuxExProcess(const LinuxExProcess&) = delete;
  LinuxExProcess& operator=(const LinuxExProcess&) = delete;

  void AddEnvironmentEdit(const std::string& edit);
  void AddRedirection(int target, int* slot, bool childWrites);
  // The child keeps the caller's standard error instead of the null device.
  void KeepStandardError() { keepStandardError_ = true; }
  // The child leads a process group of its own.
  void StartNewProcessGroup() { newProcessGroup_ = true; }
  // Starts the child: its pid, or -1.
  int Start();

  const std::vector<std::string>& Edits() const { return edits_; }

 private:
  void CloseRedirections();
  [[noreturn]] void RunChild(const std::vector<char*>& envp);

  std::string commandLine_;
  std::vector<std::string> edits_;
  std::map<int, Redirection> redirections_;
  int pid_ = -1;
  bool keepStandardError_ = false;
  bool newProcessGroup_ = false;
};

}  // namespace LinuxEx
