// Whether the file-protection module is installed at all.
#include <optional>

#include "core/base/run_value.h"
#include "kmod/prereq/build_prerequisites.h"
#include "kmod/prereq/fsguard_decision_impl.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/util/resource_extract.h"

namespace {

constexpr char kControlScript[] = "fsguard_linux_ctl.sh";

// The order ranks the options: disable beats force, and force beats allowExperimental. The control
// script is asked last, both without allowExperimental and when the configuration flag does not
// settle it.
bool DecideFsguardBuild(const FsguardBuildOptions& options) {
  if (options.disable) {
    TraceLog::Info("Fs guard build disabled by disable-fs-guard install option");
    return false;
  }
  if (options.force) {
    TraceLog::Info("Fs guard build forced by force-fs-guard install option");
    return true;
  }
  if (options.allowExperimental) {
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

// Nothing refers to this object by name; it is here to register the reset of the stored decision.
const Common::RunValue kDecision([] { FsguardDecision().reset(); });

}  // namespace

bool IsFsguardBuildEnabled(const FsguardBuildOptions& options) {
  std::optional<bool>& decision = FsguardDecision();
  // Later calls ignore their options: after a first call with `disable`, one with `force` still
  // gets false.
  if (!decision) decision = DecideFsguardBuild(options);
  return *decision;
}

// A static inside the function exists from the first call on, whatever order the files' globals
// are initialised in.
std::optional<bool>& FsguardDecision() {
  static std::optional<bool> decision;
  return decision;
}
