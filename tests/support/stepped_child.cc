/*
 * Forks the work into a traced child and resumes it from stop to stop, running the caller's check
 * while it is held.
 */
#include "support/stepped_child.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

constexpr int kNoTrace = 77;

}  // namespace

SteppedRun StepEverySystemCall(const std::function<int()>& work,
                               const std::function<void()>& atStop) {
  SteppedRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTrace);
    // Gives the parent a first stop to wait for before any of the work runs.
    raise(SIGSTOP);
    // _exit skips the exit handlers and buffered output the child inherited from the test.
    _exit(work());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoTrace) return run;
  run.traced = true;
  int signal = 0;
  while (WIFSTOPPED(status) && ptrace(PTRACE_SYSCALL, pid, nullptr, signal) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    // A stop for another signal than the trap passes that signal on.
    signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ++run.stops;
    atStop();
  }
  // A child ended by a signal keeps the status at -1.
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace test_support
