// Whether the file-protection module is installed at all.
#include <optional>

#include "kmod/prereq/build_prerequisites.h"
#include "kmod/prereq/prereq_testing.h"
#include "setup_base/detect/system_detect.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/options/setup_options.h"
#include "setup_base/util/resource_extract.h"

namespace {

constexpr char kControlScript[] = "fsguard_linux_ctl.sh";

std::optional<bool> g_fsguard_enabled;

bool DecideFsguardBuild() {
  const SetupOptions& options = Options();
  if (options.disableFsGuard) {
    TraceLog::Info("Fs guard build disabled by disable-fs-guard install option");
    return false;
  }
  if (options.forceFsGuard) {
    TraceLog::Info("Fs guard build forced by force-fs-guard install option");
    return true;
  }
  if (options.allowExperimentalFsGuard) {
    if (TestDefConfigFlag(LV_TRY_TO_BUILD_FSGUARD)) {
      TraceLog::Info("Fs guard experimental mode build forced by def_config");
      return true;
    }
    TraceLog::Info("Fs guard build disabled by def_config - try external script");
  }
  const bool enabled = RunFsguardCtlScript(kControlScript, {"kstatus"});
  TraceLog::Info(enabled ? "Fs guard build forced by %s" : "Fs guard build disabled by %s",
                 kControlScript);
  return enabled;
}

}  // namespace

bool IsFsguardBuildEnabled() {
  if (!g_fsguard_enabled) g_fsguard_enabled = DecideFsguardBuild();
  return *g_fsguard_enabled;
}

void ForgetFsguardDecision() { g_fsguard_enabled.reset(); }
