/*
 * Passes command lines to the process's current command runner and writes each command and its
 * result to the trace log.
 */
#include "run/support/command_runner.h"

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"

int RunCommandCapture(const std::string& command, std::string& output) {
  TraceLog::Info("Try to run command: %s", command.c_str());
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  TraceLog::Info("ret: %d\nOutput: %s", status, output.c_str());
  return status;
}

int RunShellCommand(const std::string& command) {
  // The value is a wait status, not an exit code: a command that exits with 1 normally gives 256
  // here.
  const int status = Common::CommandRunner::Current().System(command);
  TraceLog::Info("Launched '%s', exit status %d", command.c_str(), status);
  return status;
}

int CreateSymlink(const std::string& target, const std::string& link) {
  TraceLog::Info("Creating symbolic link %s -> %s ...", link.c_str(), target.c_str());
  std::string output;
  // The -f lets a repeated run replace a link that is already there instead of failing on it.
  const int status =
      RunCommandCapture("ln -sf " + ShellQuote(target) + " " + ShellQuote(link), output);
  TraceLog::Info("The link creation status: %d", status);
  return status;
}
