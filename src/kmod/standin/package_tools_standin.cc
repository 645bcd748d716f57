/*
 * Answers whether a Debian package is present from the exit status of dpkg, and turns to apt-get
 * only when the consent answer kept here is 1; that answer starts at -1 and changes through the
 * test hook alone.
 */
#include "kmod/standin/package_tools_standin.h"

#include <string>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "setup_base/log/trace_log.h"

namespace {

int g_apt_consent = -1;

int Run(const std::string& command) {
  std::string output;
  return Common::CommandRunner::Current().Run(command, {}, &output);
}

}  // namespace

bool InstallPackageViaApt(const std::string& name) {
  if (Run("dpkg -s " + ShellQuote(name) + " 2>&1") == 0) return true;
  if (g_apt_consent != 1) return false;
  const std::string command = "LANG=C apt-get --assume-yes install " + ShellQuote(name) + " 2>&1";
  TraceLog::Info("Trying to run command: %s", command.c_str());
  return Run(command) == 0;
}

bool HasAptConsent() { return g_apt_consent == 1; }

void SetAptConsentForTesting(int apt) { g_apt_consent = apt; }
