// Running one rpm command line with its standard error captured: whatever rpm (and the
// setup program meanwhile) writes there goes into a capture file, which the caller shows
// when the command fails; "--percent" lines of its standard output move a progress sink.
//
//   std::FILE* capture = CreateAnonymousTempFile();
//   if (RunRpmCommand(capture, "rpm -U --percent ... '" + file + "'", progress) != 0)
//     throw TransactionError(capture);   // the user is shown what rpm said
#pragma once

#include <cstdio>
#include <string>

class rpmProgress;

// Runs the command (prefixed with the saved library path) and returns its raw wait status:
// the exit code times 256, 0 on success, -1 when it could not be run or ended by a signal.
// The capture file is copied into the trace log. The output is read until rpm has exited,
// so that nothing it or its scriptlets write later meets a closed pipe.
int RunRpmCommand(std::FILE* capture, const std::string& command, rpmProgress* progress);
