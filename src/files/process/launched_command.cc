#include "files/process/launched_command.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/linux/safe_close.h"

namespace Common {

int LaunchedCommand::Wait() {
  if (output_ >= 0) {
    SafeClose(output_);
    output_ = -1;
    status_ = WaitForChild();
  }
  return status_;
}

// WNOWAIT leaves the child waitable, so that Wait reaps it and reads its status.
bool LaunchedCommand::HasEnded() const {
  if (output_ < 0) return true;
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc == -1 && errno == EINTR);
  // A child that cannot be waited for will not tell more later.
  return rc != 0 || info.si_pid == pid_;
}

// Until the child is waited for its pid (and so its group id) cannot be reused.
bool LaunchedCommand::Signal(int signal) {
  if (output_ < 0 || pid_ <= 1) return false;
  return kill(groupLeader_ ? -pid_ : pid_, signal) == 0;
}

// The exit code, or -1 (ended by a signal, kept in signal_, or not waited for).
int LaunchedCommand::WaitForChild() {
  int status = 0;
  int rc;
  do {
    rc = waitpid(pid_, &status, 0);
  } while (rc == -1 && errno == EINTR);
  if (rc != pid_) return -1;
  if (WIFSIGNALED(status)) {
    signal_ = WTERMSIG(status);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Common
