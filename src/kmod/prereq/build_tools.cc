// The packages a module build needs, and the test of the build tools before one.
#include "run/checks/build_tools.h"

#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "files/linux/find_executable.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/prereq/build_prerequisites.h"
#include "kmod/uefi/boot_order.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"

namespace {

// Kernels from 4.15 on need the libelf headers for their build.
constexpr std::uint32_t kLastKernelWithoutLibelf = 0x40EFF;

void OpenCheckWindow(MessageId text) {
  Setup::CurrentOperator().OpenStatus({50, 5, "", LocalText(GetMessageStringW(text), 0)});
}

// Closes the check's window as failed, shows the failure and logs which tool is missing;
// false.
bool ReportMissingTool(const Common::Error& error, const char* tool) {
  Setup::CurrentOperator().CloseFailedStatus();
  ShowKernelModuleError(error);
  TraceLog::Error("Required package '%s' missed", tool);
  return false;
}

void AddName(std::vector<std::string>& list, std::string name) {
  // An empty headers name (neither yum nor apt) is nothing the package tool could install.
  if (!name.empty()) list.push_back(std::move(name));
}

}  // namespace

bool CheckRequiredBuildTools() {
  TraceLog::Info("Checking required packages for installing Kernel Modules");
  OpenCheckWindow(MSG_CHECKING_GCC);
  if (const Common::Error error = check_build_dir()) return ReportMissingTool(error, "gcc");
  Setup::CurrentOperator().CloseStatus();
  OpenCheckWindow(MSG_CHECKING_REQUIRED_PACKAGES);
  for (const char* tool : {"make", "perl"}) {
    if (const Common::Error error = check_package(tool)) return ReportMissingTool(error, tool);
  }
  Setup::CurrentOperator().CloseStatus();
  TraceLog::Info("All required packages checked");
  return true;
}

void CollectRequiredPackages(std::vector<std::string>& list) {
  if (TestDefConfigFlag(LV_NO_DKMS_CLOUD_LINUX)) {
    list.push_back("dkms");
    AddName(list, GetKernelHeadersPackage());
    return;
  }
  list.push_back("gcc");
  list.push_back("make");
  if (FindExecutable("perl").empty()) list.push_back("perl");
  AddName(list, GetKernelHeadersPackage());
  const std::string metapackage = GetKernelHeadersMetapackage();
  if (!metapackage.empty() && CheckToolAvailable(metapackage)) list.push_back(metapackage);
  if (TestDefConfigFlag(LV_USE_YUM_INSTALL) && GetKernelVersionCode() > kLastKernelWithoutLibelf) {
    list.push_back("elfutils-libelf-devel");
  }
  if (FindExecutable("mokutil").empty() && Uefi::IsSecureBootEnabled()) list.push_back("mokutil");
  list.push_back("bzip2");
}
