// The setup program's runs of the upgrade tool during an installation: one workflow in the
// default or the after-start stage, shown in a progress window (or as a line without the
// text screen), every report logged, the outcome returned; and the same command line built
// without running it.
//
//   Common::Error result = ExecuteUpgradeTool("qovra", "25.4.1200", false);
//   std::vector<Common::String> line;
//   BuildUpgradeToolCommand("tsn", "", true, line);   // queued for later
#pragma once

#include <string>
#include <vector>

#include "core/error/error.h"
#include "run/operator/operator.h"
#include "setup/upgrade/upgrade_client.h"

// Logs each report of the tool and moves the run's progress window (none without the text
// screen). Its callbacks run on the client's reader thread while the run waits.
class UpgradeToolIpcControl final : public EnterpriseUpgrade::IpcControl {
 public:
  explicit UpgradeToolIpcControl(Setup::PercentProgress* window) : window_(window) {}

  void OnCompletion(std::uint32_t status, const Common::Error& error) override;
  void OnActionScheduling(const EnterpriseUpgrade::IpcActionInfo& action) override;
  void OnActionSchedulingSkipped(const EnterpriseUpgrade::IpcActionInfo& action,
                                 const Common::Error& error) override;
  void OnActionInInterest(const EnterpriseUpgrade::IpcActionInfo& action,
                          const Common::String& details) override;
  void OnActionOutOfInterest(const EnterpriseUpgrade::IpcActionInfo& action, std::uint32_t status,
                             const Common::Error& error) override;
  void OnActionProgress(const EnterpriseUpgrade::IpcActionInfo& action,
                        const EnterpriseUpgrade::IpcProgress& progress) override;
  void OnActionMessage(const EnterpriseUpgrade::IpcActionInfo& action,
                       const Common::String& details) override;
  void OnActionIssue(const EnterpriseUpgrade::IpcActionInfo& action,
                     const Common::Error& error) override;

 private:
  Setup::PercentProgress* window_;
};

// The percentage of a progress report (truncated), or -1 for a total of 0.
int ProgressPercent(const EnterpriseUpgrade::IpcProgress& progress);

// Runs the tool for the workflow and waits: empty when it reported success and exited with
// 0, else the error chain of the run. Throws the client's error when the tool cannot be
// located or started.
Common::Error ExecuteUpgradeTool(const std::string& workflow, const std::string& previousVersion,
                                 bool afterStart);
// The command line ExecuteUpgradeTool would run; true. Throws as ExecuteUpgradeTool.
bool BuildUpgradeToolCommand(const std::string& workflow, const std::string& previousVersion,
                             bool afterStart, std::vector<Common::String>& arguments);
