#include "setup/entry/install_checks.h"

#include "setup_base/checks/build_tools.h"
#include "setup_base/checks/system_warnings.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/product/product_dirs.h"
#include "setup_base/report/file_report.h"

void RunInstallPrerequisiteChecks() {
  ShowSystemWarnings();
  FileReport::Instance().SetProgress(kStageInstall, 2);
  LogAvailableSpace();
  FileReport::Instance().SetProgress(kStageInstall, 3);
  check_kernel_version();
  TraceLog::Info("check_kernel_version finished OK.");
}
