// Common::CommandRunner: the one way the programs run a command line. Code that decides
// what to run calls the current runner; the real one is the launcher (/bin/bash -c, only
// descriptors 0-2 in the child, the null device on unused standard handles), and tests
// install the recording runner of test support, which answers scripted status and output
// per command line and records every line.
//
//   std::string out;
//   int rc = Common::CommandRunner::Current().Run("rpm -q " + ShellQuote(name), {}, &out);
//
// Outside values in a command line must be quoted with ShellQuote
// (files/linux/shell_quote.h). Nothing here logs: the callers that decide log once. A run
// asked to stop by a signal (core/linux/stop_signals.h) starts no new command: the
// launcher's Run, Start and System throw Common::RunStopped instead; a command already
// started is waited for as usual.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Common {

struct CommandOptions {
  // LD_LIBRARY_PATH and LD_PRELOAD removed from the child's environment unless an edit
  // sets them again.
  bool cleanLibraryEnvironment = false;
  // "NAME=VALUE" sets a variable, "NAME" removes it; a later edit of a name wins.
  std::vector<std::string> environmentEdits;
  // Start only: the child writes its standard error where this process's descriptor 2
  // points (as popen(3) children do) instead of the null device.
  bool keepStandardError = false;
  // Start only: the child leads a process group of its own, so that Signal reaches it and
  // whatever it started, and no other process.
  bool newProcessGroup = false;
};

// A command started with its standard output on a pipe. The caller reads OutputFd()
// through ChildOutput (child_output.h), which ends with the child even when a process the
// child left still holds the pipe, and then calls Wait, which closes the pipe.
class RunningCommand {
 public:
  virtual ~RunningCommand() = default;
  // The parent's end of the child's standard output, owned by this object.
  virtual int OutputFd() const = 0;
  // The child's process id (-1 for a scripted command).
  virtual int Pid() const = 0;
  // Closes the output end and waits: the exit code 0-255, or -1 when the child ended by a
  // signal or could not be waited for. A second call returns the first result.
  virtual int Wait() = 0;
  // After Wait: the signal that ended the child, 0 when it exited (or was not waited for).
  virtual int TerminatingSignal() const { return 0; }
  // Whether the child has ended, without waiting and without taking its exit status (Wait
  // still returns it). A process the child left running may hold the output open long
  // after: a reader that must not wait for it asks this. False while the child runs, and
  // for a command that cannot tell (a scripted one: its output's end is its end).
  virtual bool HasEnded() const { return false; }
  // Sends the signal to the child's own process group (newProcessGroup), else to the child
  // alone; false when nothing was signalled (the child was already waited for).
  virtual bool Signal(int signal) = 0;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Runs the command line and waits: the exit code 0-255, or -1 (not started, or ended by
  // a signal). With `output`, everything the command writes on standard output is there
  // (emptied first), read up to the command's end as ChildOutput reads it
  // (child_output.h); standard error goes to the null device unless the line says "2>&1".
  virtual int Run(const std::string& commandLine, const CommandOptions& options,
                  std::string* output) = 0;
  // Starts the command with its standard output on a pipe; null when it cannot start.
  virtual std::unique_ptr<RunningCommand> Start(const std::string& commandLine,
                                                const CommandOptions& options) = 0;
  // Runs the command line as system(3) does, with the caller's standard handles: the raw
  // wait status system(3) returns.
  virtual int System(const std::string& commandLine) = 0;

  // The runner of the process: the launcher, unless a test installed another.
  static CommandRunner& Current();
  // For test support only: makes `runner` current (null: the launcher again) and returns
  // the runner that was current before.
  static CommandRunner* Install(CommandRunner* runner);
};

}  // namespace Common
