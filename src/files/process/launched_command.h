// Inside the launcher: a child the launcher started, with its output pipe, as a
// RunningCommand. The command runner hands these out; the output capture of
// LinuxExRunProcessOutput reads one the same way.
#pragma once

#include "files/process/command_runner.h"

namespace Common {

class LaunchedCommand final : public RunningCommand {
 public:
  // Owns the pipe end `output` and waits for `pid` when it goes.
  LaunchedCommand(int pid, int output, bool groupLeader)
      : pid_(pid), output_(output), groupLeader_(groupLeader) {}
  ~LaunchedCommand() override { Wait(); }
  LaunchedCommand(const LaunchedCommand&) = delete;
  LaunchedCommand& operator=(const LaunchedCommand&) = delete;

  int OutputFd() const override { return output_; }
  int Pid() const override { return pid_; }
  int Wait() override;
  int TerminatingSignal() const override { return signal_; }
  bool HasEnded() const override;
  bool Signal(int signal) override;

 private:
  int WaitForChild();

  int pid_;
  int output_;
  bool groupLeader_;
  int status_ = -1;
  int signal_ = 0;
};

}  // namespace Common
