// The run of the registration tool that every strategy shares: the options file made
// owner-only below "/var/run/Tolvane" (a directory only root may change, refused
// otherwise), the command line "<ProductLibDir>/EnlisterTool/Enlister -f <file>", up to 31
// runs 10 seconds apart with the progress shown, and the file removed on every way out, a
// stop signal included; the files a killed run left go at the start of the next one. The
// tool sees neither LD_LIBRARY_PATH nor LD_PRELOAD and reads its standard input from the
// null device.
//
//   EnlisterOutcome run = RunEnlisterTool(file, title, EnlisterLog::kMaskedText);
//   if (!run.ran) return false;                 // the file could not be made (logged)
//   return FinishRegistration(helper, address, run.exitCode, run.output, "done", "failed");
#pragma once

#include <string>

#include "registration/strategy/options_file.h"
#include "registration/strategy/register_helper.h"

// How the options file's text is logged.
enum class EnlisterLog {
  kMaskedText,  // "Try to write options file: %s" with the secrets as "***"
  kNoText,      // "Try to write options file (enrollment token masked)"
};

struct EnlisterOutcome {
  bool ran = false;  // false: the options file could not be made or written, no tool ran
  int exitCode = 1;  // of the last run; -1 when it could not start or ended by a signal
  std::string output;
};

EnlisterOutcome RunEnlisterTool(const OptionsFile& file, const std::string& title, EnlisterLog log);
// The same as an exit code: 1 when no tool ran.
int RunEnlisterToolStatus(const OptionsFile& file, const std::string& title, EnlisterLog log,
                          std::string& output);

// The end of a registration: exit code 0 logs `success` (and prints "Success" without the
// screen) and returns true; another logs `failure` at error level, shows the helper's error
// display for `address` and returns false.
bool FinishRegistration(RegisterHelper& helper, const std::string& address, int exitCode,
                        const std::string& output, const char* success, const char* failure);

// Without the text screen, the catalogue's "Success" and a line end on standard output.
void PrintSuccessWithoutScreen();

// Removes the options files of runs that were killed (run/util/run_files.h).
void RemoveDeadEnlisterOptionsFiles();

// "<ProductLibDir>/EnlisterTool/Enlister".
std::string EnlisterPath();

// Runs the command line as the tool runs outside the strategies (environment unchanged),
// logging "Try to run command: %s" once and "ret: %d\n Output %s\n" per run, until it
// exits with 0 or `runs` runs are over, each failed one followed by 10 seconds; true for
// exit code 0.
bool RunToolCommand(const std::string& commandLine, int runs);
