/*
 * Shows the system warnings, logs the free space between two progress reports and checks the
 * kernel last; the closing log line appears only when that check returns.
 */
#include "setup/entry/install_checks.h"

#include "run/checks/build_tools.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"
#include "setup/entry/system_warnings.h"
#include "setup/report/file_report.h"

void RunInstallPrerequisiteChecks() {
  ShowSystemWarnings();
  FileReport::Instance().SetProgress(kStageInstall, 2);
  LogAvailableSpace();
  FileReport::Instance().SetProgress(kStageInstall, 3);
  check_kernel_version();
  TraceLog::Info("check_kernel_version finished OK.");
}
