// The Linux launcher of external commands: each command is one shell command line run as
// /bin/bash -c <line>. The child sees only descriptors 0-2 (pipes the caller asked for, the
// null device otherwise), gets the caller's environment edits and all signals unblocked.
//
//   std::string out;
//   int rc = LinuxExRunProcessOutput(out, ("rpm -q " + ShellQuote(name) + " 2>&1").c_str(),
//                                    true, nullptr);
//
// Outside values must be quoted with ShellQuote (files/linux/shell_quote.h). Exit code 127
// is the sign of a child whose set-up or exec failed; -1 a child ended by a signal.
#pragma once

#include <cstdio>
#include <string>

// Starts the command; the child's pid, or -1. `stdinFd` / `stdoutFd`, when given, hold the
// child's descriptor number to feed / to capture (0 / 1) and receive the parent's pipe
// end, which the caller closes with SafeClose; the caller also waits for the child.
// `environmentEdits`: null or a null-terminated list; "NAME=VALUE" sets a variable, "NAME"
// removes it; a later edit of the same name replaces an earlier one. With
// `cleanLibraryEnvironment` LD_LIBRARY_PATH and LD_PRELOAD are removed unless an edit
// sets them again.
int LinuxExCreateProcess(const char* commandLine, bool cleanLibraryEnvironment, int* stdinFd,
                         int* stdoutFd, const char* const* environmentEdits);

// What a start may ask for beyond pipes and environment.
struct LinuxExStartFlags {
  // The child's standard error is the caller's descriptor 2 (wherever it points at the
  // start) instead of the null device.
  bool keepStandardError = false;
  // The child leads a new process group (its id is the child's pid), so that a signal to
  // that group reaches the child and what it starts, and no other process.
  bool newProcessGroup = false;
};
int LinuxExCreateProcess(const char* commandLine, bool cleanLibraryEnvironment, int* stdinFd,
                         int* stdoutFd, const char* const* environmentEdits,
                         const LinuxExStartFlags& flags);

// Starts the command without pipes and waits: its exit code, or -1.
int LinuxExRunProcess(const char* commandLine, bool cleanLibraryEnvironment,
                      const char* const* environmentEdits);

// As LinuxExRunProcess, with everything the child writes on standard output in `output`
// (emptied first), read as Common::ChildOutput reads it (child_output.h): a process the
// child left holding the pipe does not hold the run up. Standard error goes to the null
// device unless the line says "2>&1".
int LinuxExRunProcessOutput(std::string& output, const char* commandLine,
                            bool cleanLibraryEnvironment, const char* const* environmentEdits);

// system(3) for a process that may run as root: /bin/sh -c with the caller's standard
// handles, SIGINT and SIGQUIT ignored and SIGCHLD blocked here while it runs, and the
// child's HOME that of every other child (HomeForChildren, files/linux/user_info.h). The
// raw wait status, as system(3) returns it (127 as the exit code when sh cannot start).
int LinuxExSystem(const char* commandLine);

// Waits for the child: its exit code 0-255, or -1 when it ended by a signal or waitpid failed.
int WaitPid(int pid);
// -1 for pid -1, else WaitPid.
int WaitProcess(int pid);

// A popen replacement: a stream reading the child's standard output (`mode` is ignored),
// started with a clean library environment; null on failure. Close it with PClose only.
std::FILE* POpen(const std::string& commandLine, const char* mode,
                 const char* const* environmentEdits);
// Closes a stream from POpen and waits: the child's exit code, or -1 (also for a stream that
// POpen did not make, which is left open).
int PClose(std::FILE* stream);
