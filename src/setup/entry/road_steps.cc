/*
 * Carries a run from the installer object to its exit code. RunInstallerRoads obtains the adapter,
 * closes the status display, sets the dkms variable if configured and takes one of two roads. The
 * install road puts its checks before the steps that change the machine, and its closing steps
 * after the driver. FinishInstallRun then turns the shared InstallStatus into the report's result
 * and the exit code.
 */
#include "setup/entry/road_steps.h"

#include <unistd.h>

#include <cstdlib>

#include "core/linux/system_paths.h"
#include "kmod/commands/secure_boot_status.h"
#include "resource/catalogue_loader.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/options/setup_options.h"
#include "run/product/installed_product.h"
#include "run/product/product_dirs.h"
#include "run/support/command_runner.h"
#include "run/support/components.h"
#include "run/version.h"
#include "setup/entry/closing_steps.h"
#include "setup/entry/install_checks.h"
#include "setup/entry/program_installer.h"
#include "setup/install/install_driver.h"
#include "setup/report/file_report.h"
#include "setup/screen/text_output.h"
#include "setup/screen/text_screen.h"
#include "setup/summary/installation_summary.h"
#include "setup/summary/password_dialog.h"
#include "setup/summary/run_state.h"
#include "setup/uninstall/uninstall_driver.h"

void CollectInstalledProductInfos() { CollectProductInfos(GetProductLibDir()); }

void RunInstallerRoads(bool uninstall) {
  RoadInstaller& installer = ProgramRoadInstaller(uninstall);
  Setup::CurrentOperator().CloseStatus();
  if (TestDefConfigFlag(LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL)) {
    TraceLog::Info("Explicitly setting ADDON_MODULES_DIR=kernel for dkms.");
    setenv("ADDON_MODULES_DIR", "kernel", 1);
  }
  if (uninstall) {
    RunUninstallRoad(installer);
  } else {
    RunInstallRoad(installer);
  }
}

void RunUninstallRoad(RoadInstaller& installer) {
  // The removal order has to be settled before the driver starts to work through the packages.
  installer.SortForRemoval();
  RunUninstall(installer);
}

void RunInstallRoad(RoadInstaller& installer) {
  // This check can end the run by an exception, so it stands before the signing key, the first
  // step here that writes to the system.
  installer.CheckInstalledProduct();
  RunInstallPrerequisiteChecks();
  InstallRpmSigningKey();
  FileReport::Instance().SetProgress(kStageInstall, 5);
  LogAvailableSpace();
  RunInstall(installer);
  if (installer.View().Upgrade().IsVersionChange()) RemoveSchedulerSection();
  if (ShouldAskEnhancedSecurityPassword(installer.View())) AskEnhancedSecurityPassword();
  ShowInstallationSummary();
  SaveUiLanguage();
  InstallConsoleFont();
  if (TestDefConfigFlag(LV_USE_CIFS_MOUNT)) AppendSystemLibsConfigLine("export NOSMBFS=1\n");
  if (TextScreenActive) CloseTextScreen();
}

int FinishInstallRun() {
  // The lock goes first, so it is already removed when a reboot is requested below.
  unlink(Common::GetSystemPathC(Common::SystemPath::kInstallLock));
  TraceLog::Info("Finished %i.%i.%i status=0x%X\n", kSetupVersionMajor, kSetupVersionMinor,
                 kSetupVersionBuild, InstallStatus);
  LogAvailableSpace();
  if (GetSecureBootStatus() == SecureBootStatus::RebootChosen) {
    TraceLog::Info("Calling reboot");
    RunShellCommand("reboot");
  }
  FileReport& report = FileReport::Instance();
  const SetupOptions& options = Options();
  if (options.autoMode && options.strict) {
    // Only a strict automatic run fails on the status, and only 0xFFFFFFFF, all bits set, counts
    // as full success there. A single cleared bit, as in 0xFFFBFFFF, gives a failed result and
    // exit code 1.
    if (InstallStatus != 0xFFFFFFFF) {
      report.SetResult(kResultFailed, InstallStatus, "");
      return 1;
    }
    report.SetResult(kResultSuccess, 0, "");
    return 0;
  }
  // Bit 0x40000 is clear when the module was not dealt with: 0xFFFBFFFF adds the reboot advice,
  // 0xFFFFFFFF does not. Both are reported as success with exit code 0.
  if (options.skipTvblkUnload && (InstallStatus & 0x40000) == 0) {
    report.SetResult(kResultSuccess, 0,
                     "Tvblk kernel module was busy during update, please, reboot computer in "
                     "suitable time");
  } else {
    report.SetResult(kResultSuccess, 0, "");
  }
  return 0;
}
