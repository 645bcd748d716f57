#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "files/linux/close_from.h"
#include "files/linux/user_info.h"
#include "files/process/linux_process.h"
#include "files/process/linux_process_impl.h"

extern char** environ;

namespace LinuxEx {

namespace {

constexpr const char* kSource = "core/linex/create_process";

void CloseEnd(int& fd) {
  if (fd >= 0) SafeClose(fd);
  fd = -1;
}

// A variable name of `entry` (text before '=') equals `name`.
bool SameName(const char* entry, std::size_t entry_name_len, const std::string& name) {
  return entry_name_len == name.size() && std::memcmp(entry, name.data(), name.size()) == 0;
}

// The descriptor itself when above 2, else a close-on-exec copy above 2 (the original is
// closed); -1 with errno when no copy can be made.
int MoveAbove2(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  SafeClose(fd);
  errno = saved;
  return moved;
}

}  // namespace

void Redirection::Close() {
  switch (status) {
    case FORK_STATUS_BEFORE:
      CloseEnd(readEnd);
      CloseEnd(writeEnd);
      if (slot != nullptr) *slot = -1;
      break;
    case FORK_STATUS_PARENT:  // the child's end
      CloseEnd(childWrites ? writeEnd : readEnd);
      break;
    case FORK_STATUS_CHILD:  // the parent's end
      CloseEnd(childWrites ? readEnd : writeEnd);
      break;
  }
}

std::string EditName(const std::string& edit) { return edit.substr(0, edit.find('=')); }

std::vector<std::string> BuildChildEnvironment(const char* const* inherited,
                                               const std::vector<std::string>& edits) {
  std::vector<std::string> names;
  for (const std::string& edit : edits) names.push_back(EditName(edit));
  std::vector<bool> consumed(edits.size(), false);
  std::vector<std::string> env;
  for (const char* const* entry = inherited; entry != nullptr && *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    const auto name_len = static_cast<std::size_t>(eq - *entry);
    const std::string* decision = nullptr;  // the last matching edit decides
    for (std::size_t i = 0; i < edits.size(); ++i) {
      if (consumed[i] || !SameName(*entry, name_len, names[i])) continue;
      consumed[i] = true;
      decision = &edits[i];
    }
    if (decision == nullptr) {
      env.emplace_back(*entry);
    } else if (decision->find('=') != std::string::npos) {
      env.push_back(*decision);
    }
  }
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const std::string& edit = edits[i];
    if (consumed[i] || edit.empty() || edit[0] == '=') continue;
    if (edit.find('=') != std::string::npos) env.push_back(edit);
  }
  return env;
}

// Redirections still before the fork were never piped or were already closed by the failing
// start, which also reset the caller's slots; nothing is left to close for them.
LinuxExProcess::~LinuxExProcess() {
  for (auto& [target, r] : redirections_) {
    if (r.status != FORK_STATUS_BEFORE) r.Close();
  }
}

void LinuxExProcess::AddEnvironmentEdit(const std::string& edit) {
  const std::string name = EditName(edit);
  for (std::string& present : edits_) {
    if (EditName(present) == name) {
      present = edit;
      return;
    }
  }
  edits_.push_back(edit);
}

void LinuxExProcess::AddRedirection(int target, int* slot, bool childWrites) {
  if (slot == nullptr) {
    MV_SAFE_ASSERT_AT("NewFd", kSource);
    return;
  }
  if (target < 0) {
    MV_SAFE_ASSERT_AT("Fd >= 0", kSource);
    return;
  }
  Redirection r;
  r.target = target;
  r.slot = slot;
  r.childWrites = childWrites;
  redirections_.emplace(target, r);  // a second one of the same target is ignored
}

void LinuxExProcess::CloseRedirections() {
  for (auto& [target, r] : redirections_) r.Close();
}

int LinuxExProcess::Start() {
  if (commandLine_.empty()) {
    MV_SAFE_ASSERT_AT("!\"both cmdline and args is set or empty\"", kSource);
    return -1;
  }
  ResolveLibcCloseFunctions();
  for (auto& [target, r] : redirections_) {
    int ends[2];
    // Close-on-exec: no other child started meanwhile (by any thread) keeps an end open.
    if (pipe2(ends, O_CLOEXEC) != 0) {
      CloseRedirections();
      return -1;
    }
    // Above 2, so that the child's dup2 onto its standard descriptors never lands on
    // another pipe end, even when this process runs with closed standard descriptors.
    r.readEnd = MoveAbove2(ends[0]);
    r.writeEnd = MoveAbove2(ends[1]);
    if (r.readEnd < 0 || r.writeEnd < 0) {
      CloseRedirections();
      return -1;
    }
    *r.slot = r.childWrites ? r.readEnd : r.writeEnd;
  }
  // Everything the child needs is made here: between fork and exec it must not allocate.
  // Root's children get root's HOME first, so that an edit of the caller's still wins.
  std::vector<std::string> edits;
  if (const std::string home = HomeForChildren(); !home.empty()) edits.push_back("HOME=" + home);
  edits.insert(edits.end(), edits_.begin(), edits_.end());
  if (std::getenv("TOLVANE_ERROR_REPORT_FILE") != nullptr) {
    edits.emplace_back("TOLVANE_ERROR_REPORT_FILE");
  }
  const std::vector<std::string> env = BuildChildEnvironment(environ, edits);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) {
    CloseRedirections();
    return -1;
  }
  if (pid_ == 0) {
    for (auto& [target, r] : redirections_) r.status = FORK_STATUS_CHILD;
    RunChild(envp);
  }
  // Made on both sides, so that the group exists before either goes on (a signal sent to
  // it right after the start must not miss the child).
  if (newProcessGroup_) setpgid(pid_, pid_);
  for (auto& [target, r] : redirections_) r.status = FORK_STATUS_PARENT;
  CloseRedirections();
  return pid_;
}

void LinuxExProcess::RunChild(const std::vector<char*>& envp) {
  if (newProcessGroup_ && setpgid(0, 0) != 0) _exit(127);
  for (auto& [target, r] : redirections_) {
    if (dup2(r.ChildEnd(), target) < 0) _exit(127);
  }
  CloseRedirections();
  int null_fd = -1;
  for (int std_fd = 0; std_fd <= 2; ++std_fd) {
    if (redirections_.count(std_fd) != 0 || (std_fd == 2 && keepStandardError_)) continue;
    if (null_fd < 0 &&
        (null_fd = open(Common::GetSystemPathC(Common::SystemPath::kDevNull), O_RDWR)) < 0)
      _exit(127);
    if (null_fd != std_fd && dup2(null_fd, std_fd) < 0) _exit(127);
  }
  SetInForkedChild();
  // Only the standard descriptors (all redirection targets are among them) survive.
  CloseDescriptorsFrom3();
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
  const char* shell = Common::GetSystemPathC(Common::SystemPath::kShell);
  char dash_c[] = "-c";
  char* argv[] = {const_cast<char*>(shell), dash_c, const_cast<char*>(commandLine_.c_str()),
                  nullptr};
  execve(shell, argv, envp.data());
  _exit(127);
}

}  // namespace LinuxEx

int LinuxExCreateProcess(const char* commandLine, bool cleanLibraryEnvironment, int* stdinFd,
                         int* stdoutFd, const char* const* environmentEdits) {
  return LinuxExCreateProcess(commandLine, cleanLibraryEnvironment, stdinFd, stdoutFd,
                              environmentEdits, LinuxExStartFlags{});
}

int LinuxExCreateProcess(const char* commandLine, bool cleanLibraryEnvironment, int* stdinFd,
                         int* stdoutFd, const char* const* environmentEdits,
                         const LinuxExStartFlags& flags) {
  LinuxEx::LinuxExProcess process(commandLine != nullptr ? commandLine : "");
  if (flags.keepStandardError) process.KeepStandardError();
  if (flags.newProcessGroup) process.StartNewProcessGroup();
  if (cleanLibraryEnvironment) {
    process.AddEnvironmentEdit("LD_LIBRARY_PATH");
    process.AddEnvironmentEdit("LD_PRELOAD");
  }
  for (const char* const* edit = environmentEdits; edit != nullptr && *edit != nullptr; ++edit) {
    process.AddEnvironmentEdit(*edit);
  }
  if (stdinFd != nullptr && stdoutFd != nullptr && *stdinFd == *stdoutFd) {
    MV_SAFE_ASSERT_AT("!\"fd of input and output should be different\"", LinuxEx::kSource);
    return -1;
  }
  if (stdinFd != nullptr) process.AddRedirection(*stdinFd, stdinFd, false);
  if (stdoutFd != nullptr) process.AddRedirection(*stdoutFd, stdoutFd, true);
  return process.Start();
}

namespace {

// The signal state system(3) keeps while its command runs, restored when this goes.
class SystemSignals {
 public:
  SystemSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &mask_);
  }
  ~SystemSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  SystemSignals(const SystemSignals&) = delete;
  SystemSignals& operator=(const SystemSignals&) = delete;
  const sigset_t& Mask() const { return mask_; }

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  sigset_t mask_{};
};

}  // namespace

int LinuxExSystem(const char* commandLine) {
  std::vector<std::string> edits;
  if (const std::string home = HomeForChildren(); !home.empty()) edits.push_back("HOME=" + home);
  const std::vector<std::string> env = LinuxEx::BuildChildEnvironment(environ, edits);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const SystemSignals signals;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &signals.Mask());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char sh[] = "sh";
  char dashC[] = "-c";
  char* argv[] = {sh, dashC, const_cast<char*>(commandLine != nullptr ? commandLine : ""), nullptr};
  pid_t pid = -1;
  int status = 127 << 8;
  if (posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv, envp.data()) == 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  posix_spawnattr_destroy(&attributes);
  return status;
}
