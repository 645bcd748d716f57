#include "kmod/standin/package_tools_standin.h"

#include <sys/stat.h>

#include <string>

#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "setup_base/detect/system_detect.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/options/setup_options.h"

namespace {

constexpr const char* kSource = "kmod/standin/package_tools_standin";
constexpr std::uint32_t kToolMissingCode = 0x2E40002;

int g_yum_consent = -1;
int g_apt_consent = -1;

int Run(const std::string& command) {
  std::string output;
  return Common::CommandRunner::Current().Run(command, {}, &output);
}

bool Install(int consent, const std::string& command) {
  if (consent != 1) return false;
  TraceLog::Info("Trying to run command: %s", command.c_str());
  return Run(command) == 0;
}

}  // namespace

Common::Error check_build_dir() {
  if (Options().skipPrereqCheck) return {};
  const std::string tree =
      Common::GetSystemPath(Common::SystemPath::kLibModules) + "/" + GetKernelRelease() + "/build";
  struct stat info {};
  if (stat(tree.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  const std::string text = "Failed to find directory '" + tree +
                           "' that contains the kernel sources required for the installation.";
  return Common::Error(kToolMissingCode, text.c_str(), MV_SITE("check_build_dir"));
}

Common::Error check_package(const char* name) {
  if (Common::CommandRunner::Current().Run(std::string(name) + " --version", {}, nullptr) == 0) {
    return {};
  }
  const std::string text =
      std::string("Package '") + name + "' is not installed. Please install it manually.";
  return Common::Error(kToolMissingCode, text.c_str(), MV_SITE("check_package"));
}

bool InstallPackageViaYum(const std::string& name, const std::string& installName) {
  if (Run("LANG=C rpm -q " + ShellQuote(name) + " >/dev/null 2>&1") == 0) return true;
  const std::string& target = installName.empty() ? name : installName;
  return Install(g_yum_consent, "LANG=C yum -y --setopt=skip_if_unavailable=True install " +
                                    ShellQuote(target) + " 2>&1");
}

bool HasYumConsent() { return g_yum_consent == 1; }

bool InstallPackageViaApt(const std::string& name) {
  if (Run("dpkg -s " + ShellQuote(name) + " 2>&1") == 0) return true;
  return Install(g_apt_consent,
                 "LANG=C apt-get --assume-yes install " + ShellQuote(name) + " 2>&1");
}

bool HasAptConsent() { return g_apt_consent == 1; }

void SetPackageConsentForTesting(int yum, int apt) {
  g_yum_consent = yum;
  g_apt_consent = apt;
}
