// What every kernel-module step shares: the logged command runner, commands whose output
// is read line by line, the catalogue texts in UTF-8, the error box, and the search path
// extended by the system directories. Commands go through the process's command runner
// (files/process/command_runner.h); outside values in them are quoted with ShellQuote.
//
//   int rc = RunLoggedCommand(("modprobe -n " + ShellQuote(name) + " 2>&1").c_str(),
//                             ("Check for " + name + " module.").c_str());
//   std::unique_ptr<CommandOutput> rpm = LaunchCommand("rpm -qR " + ShellQuote(package));
//   for (std::string line; rpm && rpm->ReadLine(line, 256);) ...
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "files/process/child_output.h"
#include "files/process/command_runner.h"

namespace Common {
class Error;
}

// Logs "<purpose>\nTry to run command: <command>", runs the command line with its standard
// output captured, logs "Ret: %d\nOutput: %s" and returns the exit code (-1: not started
// or ended by a signal).
int RunLoggedCommand(const char* command, const char* purpose);

// The standard output of a started command, read in lines the way fgets reads them, up to
// the command's end (Common::ChildOutput: a process it left holding the pipe does not hold
// the reader up).
class CommandOutput {
 public:
  explicit CommandOutput(std::unique_ptr<Common::RunningCommand> command);
  ~CommandOutput();
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  // The next line with its LF, at most `limit` - 1 bytes (a longer line comes in
  // pieces); false at the end of the output.
  bool ReadLine(std::string& line, std::size_t limit);
  // Closes the output and waits: the command's exit code, or -1.
  int Close();

 private:
  std::unique_ptr<Common::RunningCommand> command_;
  std::optional<Common::ChildOutput> output_;  // while there is a command and it is open
};

// Logs "Launching '<command>'." and starts the command with its output on a pipe; null
// after logging "Can't run '<command>': <reason>" at error level when it cannot start.
std::unique_ptr<CommandOutput> LaunchCommand(const std::string& command);

// A catalogue text (UTF-16) in UTF-8; empty for a missing text.
std::string CatalogueUtf8(const char16_t* text);

// Writes the error with its chain to the trace log and shows its message in an error box
// with the button "OK" (printed when the text screen is off).
void ShowKernelModuleError(const Common::Error& error);

// Appends ":/sbin:/usr/sbin" to PATH (PATH=/sbin:/usr/sbin:/bin:/usr/bin when unset; the
// whole "PATH=..." assignment cut at 1023 characters), tracing PATH before and after.
// Every call appends again.
void set_sbin_path();
