// The child's side of the fork: only async-signal-safe calls on data made before the
// fork (the parent may run other threads, whose locks the child must not need).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "files/child/fork_process.h"
#include "files/linux/close_from.h"

namespace ChildProcess {
namespace {

// Opens a redirection file or the null device; keeps it above 2 so that the dup2 onto
// the standard descriptor never closes what it just made.
int OpenAbove2(const char* path, int flags, mode_t mode) {
  int fd = open(path, flags | O_CLOEXEC, mode);
  if (fd >= 0 && fd <= 2) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    SafeClose(fd);
    errno = saved;
    fd = moved;
  }
  return fd;
}

ForkResult Failed(std::uint32_t step) { return {step, static_cast<std::uint32_t>(errno)}; }

}  // namespace

ForkResult ForkSnapshot::RedirectHandles(int childEnds[3]) const {
  int opened[4] = {-1, -1, -1, -1};  // the three files and the null device
  int& null_fd = opened[3];
  ForkResult result;
  for (int fd = 0; fd <= 2 && result.step == kStepOk; ++fd) {
    int source = -1;
    std::uint32_t dup_step = 0;
    if (fd == 2 && merge) {
      source = 1;
      dup_step = kStepDupMerge;
    } else if (pipes[fd]) {
      source = childEnds[fd];
      dup_step = kStepDupPipe0 + fd;
    } else if (filePointers[fd] != nullptr) {
      const int flags = fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
      opened[fd] = OpenAbove2(filePointers[fd], flags, 0644);
      if (opened[fd] < 0) {
        result = Failed(kStepOpenStdIn + fd);
        break;
      }
      source = opened[fd];
      dup_step = kStepDupFile0 + fd;
    } else if (!inherit[fd]) {
      if (null_fd < 0 && (null_fd = OpenAbove2(Common::GetSystemPathC(Common::SystemPath::kDevNull),
                                               O_RDWR, 0)) < 0) {
        result = Failed(kStepOpenNull);
        break;
      }
      source = null_fd;
      dup_step = kStepDupNull0 + fd;
    } else {
      continue;
    }
    if (dup2(source, fd) < 0) result = Failed(dup_step);
  }
  for (int& fd : opened) {
    if (fd >= 0) SafeClose(fd);
  }
  return result;
}

ForkResult ForkSnapshot::Exec() const {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  if (workingDirectory != nullptr && chdir(workingDirectory) != 0) return Failed(kStepChdir);
  if (environmentError != 0) return {kStepSetenv, static_cast<std::uint32_t>(environmentError)};
  // The search of execvp over the candidates made before the fork: a missing or
  // inaccessible candidate moves on, EACCES is remembered, ENOEXEC runs it with /bin/sh.
  int error = ENOENT;
  bool access_denied = false;
  for (std::size_t i = 0; i < execCandidateCount; ++i) {
    execve(execCandidates[i], arguments, environment);
    error = errno;
    if (error == ENOEXEC) {
      shellArguments[1] = const_cast<char*>(execCandidates[i]);
      execve(shellArguments[0], shellArguments, environment);
      error = errno;
      break;
    }
    if (error == EACCES) {
      access_denied = true;
    } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV &&
               error != ETIMEDOUT) {
      break;
    }
  }
  if (access_denied && (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV ||
                        error == ETIMEDOUT)) {
    error = EACCES;
  }
  return {kStepExec, static_cast<std::uint32_t>(error)};
}

void ForkSnapshot::RunChild(int childEnds[3], int status) const {
  SetInForkedChild();
  setpgid(0, 0);  // a group of its own: a time-out reaches what it starts as well
  ForkResult result = RedirectHandles(childEnds);
  if (result.step == kStepOk) {
    SafeCloseSuspendChecks();
    CloseDescriptorsFrom3(status);
    SafeCloseResumeChecks();
    result = Exec();
  }
  const std::uint64_t report = EncodeForkResult(result);
  ssize_t written;
  do {
    written = write(status, &report, sizeof report);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

}  // namespace ChildProcess
