/*
 * Loads the shared libraries the run needs, in three steps that the entry calls in turn.
 * PrepareRunTimeLibraries comes first because it decides whether installed files are used; the
 * later steps only read that decision. LoadOpenSsl stops the run when the FIPS installation fails,
 * and StartTextScreen loads newt before it opens the screen that needs it.
 */
#include "setup/entry/library_steps.h"

#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"
#include "run/util/setup_utils.h"
#include "setup/entry/run_time_libraries.h"
#include "setup/install/fips_install.h"
#include "setup/screen/text_screen.h"

namespace {

// The three locals are filled by RunFipsInstall and serve only the success log. A Common::Error
// becomes a fatal error that shows its code; other exception types pass through unchanged.
void RunFipsStep(const std::string& directory) {
  std::string command;
  std::string output;
  int result = 0;
  try {
    RunFipsInstall(directory, &command, &result, &output);
  } catch (const Common::Error& error) {
    TraceLog::Info("The installer has failed to enable FIPS mode.");
    TraceLog::Info("Error was thrown from RunFipsInstall:\n%s", GetErrorTextUtf8(error).c_str());
    RaiseFatalError("%s", FormatTextArg(LocalText(GetMessageStringW(MSG_FIPS_INIT_FAILED), 0),
                                        std::to_string(error.Code()).c_str())
                              .c_str());
  }
  TraceLog::Info("Installer has enabled FIPS mode successful.");
  TraceLog::Info("Command: \"%s\" was executed with result: \"%d\". Output: \"%s\".",
                 command.c_str(), result, output.c_str());
}

}  // namespace

void PrepareRunTimeLibraries() {
  const bool installed = DecideUseInstalledFiles();
  if (!installed) LoadCompilerRunTime();
  // The option is not parsed yet: the machine's popt is always tried first.
  LoadPoptLibrary(installed, Options().disableNativeShared != 0);
}

void LoadOpenSsl(int fipsMode) {
  const bool installed = UseInstalledFiles();
  const OpenSslFiles files = PrepareOpenSslFiles(fipsMode, installed);
  // The FIPS installation works on the directory just prepared and has to succeed before libcrypto
  // is loaded. libcrypto then goes before libssl, which depends on it.
  if (fipsMode != 0) RunFipsStep(files.directory);
  LoadCrypto(files.crypto, installed);
  LoadSsl(files.ssl, installed);
}

void StartTextScreen() {
  LoadNewtLibraries(UseInstalledFiles(), Options().disableNativeShared != 0);
  OpenTextScreen(Options().uninstall != 0);
}
