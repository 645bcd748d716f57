/*
 * Installs the headers package of the running kernel through yum or apt while a status window
 * tells the operator about it. The detection flags choose the tool, and a tool whose flag is clear
 * is passed over. The first failing tool ends the run through ReportFailure, which closes the
 * window as failed, so each return path closes the window once.
 */
#include "kmod/headers/kernel_headers.h"

#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/string_helpers.h"
#include "engine/method/install_method_apt.h"
#include "engine/method/install_method_yum.h"
#include "kmod/commands/kmod_commands.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"

namespace {

constexpr const char* kSource = "kmod/headers/kernel_headers";
constexpr std::uint32_t kKernelModuleErrorCode = 0x2E40003;

// After a failed install: the window closed as failed, the error box when the operator had
// agreed to the package tool (a refusal needs no box), and the log line in every case.
bool ReportFailure(const std::string& package, bool consented, MessageId message) {
  // The status window goes first, so the error box does not come up while the installation still
  // looks in progress.
  Setup::CurrentOperator().CloseFailedStatus();
  if (consented) {
    Common::String text;
    FormatMessageUtf8Arg(text, GetMessageStringW(message), package.c_str());
    ShowKernelModuleError(
        Common::Error(kKernelModuleErrorCode, text.c_str(), MV_SITE("install_kernel_headers")));
  }
  TraceLog::Error("Failed to install the %s", package.c_str());
  return false;
}

}  // namespace

bool install_kernel_headers() {
  const std::string package = GetKernelHeadersPackage();
  Setup::CurrentOperator().OpenStatus(
      {50, 4, "",
       FormatTextArg(LocalText(GetMessageStringW(MSG_INSTALLING_REQUIRED_PACKAGE), 0),
                     package.c_str())});
  if (TestDefConfigFlag(LV_USE_YUM_INSTALL) && !InstallPackageViaYum(package, "")) {
    // Consent is read after the attempt, so an answer given during it counts. ReportFailure
    // returns false in every case, which lets its result be returned directly.
    return ReportFailure(package, HasYumConsent(), MSG_YUM_INSTALL_FAILED);
  }
  if (TestDefConfigFlag(LV_USE_APT_INSTALL) && !InstallPackageViaApt(package)) {
    return ReportFailure(package, HasAptConsent(), MSG_APT_REQUIRED_PACKAGE_FAILED);
  }
  Setup::CurrentOperator().CloseStatus();
  return true;
}
