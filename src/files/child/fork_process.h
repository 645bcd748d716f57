// Inside the child-process launcher: the start parameters turned into plain
// system-code-page data before the fork, the fork with its close-on-exec status pipe
// through which the child reports the first failed step of its set-up, and the
// translation of that report into a Common::Error.
//
//   ForkContext context(arguments, workingDirectory, environment);
//   context.SetPipe(1);                       // capture standard output
//   pid_t pid = ForkProcess(context);         // throws; the child is reaped on failure
//   int out = context.TakeParentFd(1);
//
// Between fork and exec the child uses only the ForkSnapshot and async-signal-safe calls:
// its environment and the paths of the PATH search are made beforehand.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace ChildProcess {

// One text in its UTF-16 and system-code-page forms.
struct NativeString {
  Common::String wide;
  std::string native;
};
// Throws 0x25D0002 when a non-empty text cannot be converted (`arguments` for "cmdline").
NativeString MakeNativeString(const Common::String& text,
                              const std::vector<Common::String>& arguments);

// The set-up steps of the child, as the status pipe reports them.
enum ForkStep : std::uint32_t {
  kStepOk = 0,
  kStepOpenNull = 1,
  kStepOpenStdIn = 2,
  kStepOpenStdOut = 3,
  kStepOpenStdErr = 4,
  kStepDupFile0 = 5,   // 5, 6, 7: a file onto 0, 1, 2
  kStepDupNull0 = 8,   // 8, 9, 10: the null device onto 0, 1, 2
  kStepDupMerge = 11,  // 1 onto 2
  kStepDupPipe0 = 12,  // 12, 13, 14: a pipe end onto 0, 1, 2
  kStepChdir = 15,
  kStepSetenv = 16,
  kStepExec = 17,
};

// The child's report: 8 bytes, step * 2^32 + errno in host byte order.
struct ForkResult {
  std::uint32_t step = kStepOk;
  std::uint32_t error = 0;
};
std::uint64_t EncodeForkResult(const ForkResult& result);
ForkResult DecodeForkResult(std::uint64_t value);

class ForkContext {
 public:
  // Builds the environment the child gets (the inherited one with `environment` set on
  // top, in order) and the exec candidates of a program name without '/'.
  // `environment` is keyed by the system-code-page name.
  ForkContext(std::vector<NativeString> arguments, NativeString workingDirectory,
              std::map<std::string, NativeString> environment);
  ForkContext(const ForkContext&) = delete;
  ForkContext& operator=(const ForkContext&) = delete;
  virtual ~ForkContext();  // closes the parent ends still held

  void SetNullDevice(int fd) { inherit_[fd] = false; }
  void SetFile(int fd, NativeString file);
  void SetPipe(int fd) { pipes_[fd] = true; }
  void SetMerge() { merge_ = true; }

  // The parent's end of a pipe (-1 when none); the caller owns it afterwards.
  int TakeParentFd(int fd);

  const std::vector<Common::String>& WideArguments() const { return wideArguments_; }
  const Common::String& WideFile(int fd) const { return files_[fd].wide; }
  const Common::String& WideWorkingDirectory() const { return workingDirectory_.wide; }

 private:
  friend pid_t ForkProcess(ForkContext& context);
  friend struct ForkSnapshot;

  void BuildEnvironment();
  void BuildExecCandidates();

  std::vector<NativeString> arguments_;
  std::vector<Common::String> wideArguments_;
  std::vector<char*> argumentPointers_;
  NativeString workingDirectory_;
  std::map<std::string, NativeString> environment_;  // by system-code-page name
  std::vector<std::string> environmentEntries_;      // "NAME=VALUE", the whole environment
  std::vector<char*> environmentPointers_;
  int environmentError_ = 0;  // what setenv would have answered (EINVAL for a bad name)
  std::vector<std::string> execCandidates_;
  std::vector<const char*> execCandidatePointers_;
  std::string shell_;                  // the machine's /bin/sh
  std::vector<char*> shellArguments_;  // shell_, <candidate>, arguments[1..]: for ENOEXEC
  bool merge_ = false;
  bool inherit_[3] = {true, true, true};
  NativeString files_[3];
  const char* filePointers_[3] = {nullptr, nullptr, nullptr};
  bool pipes_[3] = {false, false, false};
  int parentFds_[3] = {-1, -1, -1};
};

// The plain values the child uses between fork and exec, copied from the context just
// before the fork, so that the child touches no container of the parent.
struct ForkSnapshot {
  explicit ForkSnapshot(ForkContext& context);

  // The child's side of the fork: redirects, closes every other descriptor, execs.
  // `childEnds` are the child's pipe ends (-1 when none); `status` the report pipe's
  // write end. Never returns.
  [[noreturn]] void RunChild(int childEnds[3], int status) const;

  const char* const* execCandidates;
  std::size_t execCandidateCount;
  char* const* arguments;
  char** shellArguments;
  const char* workingDirectory;  // null: keep the parent's
  char* const* environment;
  int environmentError;
  bool inherit[3];
  const char* filePointers[3];
  bool pipes[3];
  bool merge;

 private:
  ForkResult RedirectHandles(int childEnds[3]) const;
  ForkResult Exec() const;
};

// Starts the child and returns its pid; throws 0x25D0002 (a failed pipe or fork, or the
// child's failed step; the child is reaped first) or 0x25D0004 (an unreadable report).
pid_t ForkProcess(ForkContext& context);

// Reads the child's report from the status pipe: empty on success.
Common::Error GetResultFromPipe(const ForkContext& context, int statusFd);
// The error of a decoded report.
Common::Error ReportError(const ForkContext& context, const ForkResult& result);

}  // namespace ChildProcess
