// The program entry of mvsetup_agent: the whole run in its fixed order, from the desktop
// variables and the trace log through the options, the bootstrap report and the listing
// options to the root check and the installer roads. Every error that leaves the steps is
// caught here and only here and becomes a message, a report result and the exit code.
//
//   int main(int argc, char** argv) { return RunSetup(argc, argv); }
#pragma once

// The process exit code: 0, 1, or the code an ExitError carries.
int RunSetup(int argc, char** argv);
