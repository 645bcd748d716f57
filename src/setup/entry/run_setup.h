// The program entry of mvsetup_agent: the whole run in its fixed order, from the desktop
// variables and the trace log through the options, the bootstrap report and the listing
// options to the root check and the installer roads. Every error that leaves the steps is
// caught here and only here and becomes a message, a report result and the exit code.
//
//   int main(int argc, char** argv) { return RunSetup(argc, argv); }
#pragma once

#include <functional>

// The process exit code: 0, 1, or the code an ExitError carries.
int RunSetup(int argc, char** argv);

// The catch clauses of RunSetup around `steps`: the installer's errors and Common::Error as
// the run's errors; any other exception (a library's, an allocation failure) and anything
// else thrown still become a fatal message, a Failed result with code 1 and exit code 1.
// A run a stop signal asked to end (core/linux/stop_signals.h), however its steps ended,
// closes the screen, says "Stopped by <name> (signal <n>)" on standard error, in the trace
// log and as the Failed result's description, and ends with 128 + the signal's number. A
// resource extraction that fails in the steps ends the process at once with 255, its text
// as the Failed result's description.
int RunCatchingErrors(const std::function<int()>& steps);
