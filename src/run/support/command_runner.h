// Shell command runners of the setup driver with their trace-log lines, over the process's
// command runner (files/process/command_runner.h). Every command line is run by
// /bin/bash -c; outside values in it must be quoted with ShellQuote.
//
//   std::string out;
//   int rc = RunCommandCapture("df -k " + ShellQuote(dir) + " --output=avail | tail -1", out);
//
// None of them throws: a failing command is reported through its status and the log.
#pragma once

#include <string>

// Standard output captured, environment unchanged; the exit status or -1.
int RunCommandCapture(const std::string& command, std::string& output);
// Through system(3); the raw status it returns.
int RunShellCommand(const std::string& command);
// "ln -sf <target> <link>" (both quoted); the command's exit status.
int CreateSymlink(const std::string& target, const std::string& link);
