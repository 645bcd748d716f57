/*
 * Runs the upgrade tool for one workflow and turns its reports into log lines and movements of a
 * progress window. ExecuteUpgradeTool opens the window, gives the client a request and a control
 * object that borrows the window, and blocks in Wait while the client calls the control back. The
 * callbacks keep no result: errors they receive are only logged, and the outcome is the error that
 * Wait returns. BuildUpgradeToolCommand passes the same kind of request to the argument builder,
 * so both ways use one mapping of the parameters.
 */
#include "setup/upgrade/upgrade_runs.h"

#include <cstdio>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/narrow_copy.h"
#include "run/display/local_text.h"
#include "run/log/trace_log.h"

namespace {

using EnterpriseUpgrade::IpcActionInfo;

// An error tests true when it holds a failure, so a report with an empty error adds no dump.
void DumpIfFailed(const Common::Error& error) {
  if (error) TraceLog::ErrorDump(error);
}

void LogDetails(const Common::String& details) {
  const std::unique_ptr<char[]> narrow = NarrowCopy(details.c_str());
  // The text goes in as a value of "%s", so a percent sign in the tool's details is not read as a
  // conversion.
  TraceLog::Info("%s", narrow.get());
}

EnterpriseUpgrade::UpgradeToolRequest MakeRequest(const std::string& workflow,
                                                  const std::string& previousVersion,
                                                  bool afterStart) {
  EnterpriseUpgrade::UpgradeToolRequest request;
  request.workflows = {workflow};
  request.previousVersion = previousVersion;
  // Otherwise the stage keeps the default that the request type gives it.
  if (afterStart) request.stage = "after-start";
  return request;
}

}  // namespace

// The status number is left unused and nothing is stored, because the run takes its result from
// Wait.
void UpgradeToolIpcControl::OnCompletion(std::uint32_t, const Common::Error& error) {
  TraceLog::Info("%s", "Action completion reported");
  DumpIfFailed(error);
}

void UpgradeToolIpcControl::OnActionScheduling(const IpcActionInfo&) {
  TraceLog::Info("%s", "Action scheduling reported");
}

void UpgradeToolIpcControl::OnActionSchedulingSkipped(const IpcActionInfo&,
                                                      const Common::Error& error) {
  // A skipped action is logged as a warning, whereas an out-of-interest report stays at info level
  // even when an error dump follows.
  TraceLog::Warning("%s", "Action scheduling skipped");
  DumpIfFailed(error);
}

void UpgradeToolIpcControl::OnActionInInterest(const IpcActionInfo&,
                                               const Common::String& details) {
  TraceLog::Info("%s", "Action in interest reported");
  LogDetails(details);
}

void UpgradeToolIpcControl::OnActionOutOfInterest(const IpcActionInfo&, std::uint32_t,
                                                  const Common::Error& error) {
  TraceLog::Info("%s", "Action out of interest reported");
  DumpIfFailed(error);
}

void UpgradeToolIpcControl::OnActionProgress(const IpcActionInfo&,
                                             const EnterpriseUpgrade::IpcProgress& progress) {
  const int percent = ProgressPercent(progress);
  // A report without a usable percentage leaves the window where it was instead of moving it back
  // to 0.
  if (window_ != nullptr && percent >= 0) window_->Set(percent);
}

void UpgradeToolIpcControl::OnActionMessage(const IpcActionInfo&, const Common::String& details) {
  TraceLog::Info("%s", "Action message reported");
  LogDetails(details);
}

void UpgradeToolIpcControl::OnActionIssue(const IpcActionInfo&, const Common::Error& error) {
  TraceLog::Warning("%s", "Action issue repoted");
  DumpIfFailed(error);
}

int ProgressPercent(const EnterpriseUpgrade::IpcProgress& progress) {
  // Avoids the division by zero, and -1 stays distinct from a true 0 percent, which does move the
  // window.
  if (progress.total == 0) return -1;
  // Wide enough that current * 100 cannot wrap; the window stops at 100 itself.
  const std::uint64_t percent = std::uint64_t{progress.current} * 100 / progress.total;
  // The value can pass 100 when current exceeds total: 50000000 of 1 gives 5000000000, more than
  // an int holds, so it is capped first. An ordinary 1 of 3 gives 33.
  return percent > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(percent);
}

Common::Error ExecuteUpgradeTool(const std::string& workflow, const std::string& previousVersion,
                                 bool afterStart) {
  const char* stage = afterStart ? "StageAfterStart" : "StageDefault";
  TraceLog::Info("Executing upgrade tool, workflow <%s>, previous product version <%s> stage <%s>",
                 workflow.c_str(), previousVersion.c_str(), stage);
  const char* text = LocalText(
      GetMessageStringW(afterStart ? MSG_UPGRADING_SERVICES_AFTER_START : MSG_UPGRADING_SERVICES),
      0);
  // The window closes on every way out.
  const std::unique_ptr<Setup::PercentProgress> window =
      Setup::CurrentOperator().OpenPercent(LocalText(GetMessageStringW(MSG_UPGRADING), 0), text);
  // The control holds a plain pointer to the window, so the window must stay open until Wait has
  // returned; both live in this scope, which spans the wait.
  auto control = std::make_shared<UpgradeToolIpcControl>(window.get());
  const Common::Error result = EnterpriseUpgrade::CreateUpgradeControl(
                                   MakeRequest(workflow, previousVersion, afterStart), control)
                                   ->Wait();
  if (!result) {
    TraceLog::Error("Upgrade actions successfully executed %s", stage);
  } else {
    TraceLog::Error("Executing upgrade tool failed %s", stage);
    TraceLog::ErrorDump(result);
  }
  return result;
}

bool BuildUpgradeToolCommand(const std::string& workflow, const std::string& previousVersion,
                             bool afterStart, std::vector<Common::String>& arguments) {
  EnterpriseUpgrade::BuildUpgradeToolArguments(MakeRequest(workflow, previousVersion, afterStart),
                                               arguments);
  return true;
}
