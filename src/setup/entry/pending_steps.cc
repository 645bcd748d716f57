/*
 * Collects the installed products' records and starts the chosen road: the installer object is
 * made in the run's mode, the status window is closed, and the run then ends in a fatal error
 * naming the driver.
 */
#include "setup/entry/pending_steps.h"

#include <cstdlib>

#include "engine/installer/installer.h"
#include "setup_base/detect/system_detect.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/product/installed_product.h"
#include "setup_base/product/product_dirs.h"
#include "setup_base/ui/text_output.h"

void RaiseMissingStep(const char* step) {
  RaiseFatalError("This setup step is not available yet: %s", step);
}

void CollectInstalledProductInfos() { CollectProductInfos(GetProductLibDir()); }

void RunInstallerRoads(bool uninstall) {
  Installer::Instance(uninstall);
  CloseStatusWindow();
  if (TestDefConfigFlag(LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL)) {
    TraceLog::Info("Explicitly setting ADDON_MODULES_DIR=kernel for dkms.");
    // The last argument replaces a value already set, and child processes started later inherit
    // it.
    setenv("ADDON_MODULES_DIR", "kernel", 1);
  }
  RaiseMissingStep(uninstall ? "uninstall driver" : "install driver");
}
