// The client of the product's upgrade tool: the tool is found through the registry, started
// for a request (workflows, stage, logging gate, previous version) with its standard output
// read as a stream of JSON report objects, and, once it has exited, its reported completion,
// exit code, standard error and command line become one Common::Error.
//
//   auto control = EnterpriseUpgrade::CreateUpgradeControl(request, myIpcControl);
//   Common::Error result = control->Wait();   // empty: reported success and exit code 0
//
// The IpcControl callbacks run on the thread that reads the tool's output while the caller
// is blocked in Wait; Wait has no time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace EnterpriseUpgrade {

inline constexpr std::uint32_t kUpgradeExitDetails = 0x28C0002;
inline constexpr std::uint32_t kUpgradeInterrupted = 0x28C0003;
inline constexpr std::uint32_t kUpgradeActionsFailed = 0x28C0004;
inline constexpr std::uint32_t kUpgradeUnknownStatus = 0x28C0005;
inline constexpr std::uint32_t kUpgradeToolNotFound = 0x28C0006;

struct UpgradeToolRequest {
  std::vector<std::string> workflows;  // one --workflow= each, in order
  std::string stage;                   // empty: no --stage=
  std::uint64_t loggingGate = 0;       // 0: no --logging-gate=
  std::string previousVersion;         // empty: no --previous-version=
};

struct IpcActionInfo {
  std::string Action;
  std::string Workflow;
};

struct IpcProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};

// The caller's sink of the tool's reports. Errors are empty when a report carried none.
class IpcControl {
 public:
  IpcControl() = default;
  IpcControl(const IpcControl&) = delete;
  IpcControl& operator=(const IpcControl&) = delete;
  virtual ~IpcControl() = default;

  virtual void OnCompletion(std::uint32_t status, const Common::Error& error) = 0;
  virtual void OnActionScheduling(const IpcActionInfo& action) = 0;
  virtual void OnActionSchedulingSkipped(const IpcActionInfo& action,
                                         const Common::Error& error) = 0;
  virtual void OnActionInInterest(const IpcActionInfo& action, const Common::String& details) = 0;
  virtual void OnActionOutOfInterest(const IpcActionInfo& action, std::uint32_t status,
                                     const Common::Error& error) = 0;
  virtual void OnActionProgress(const IpcActionInfo& action, const IpcProgress& progress) = 0;
  virtual void OnActionMessage(const IpcActionInfo& action, const Common::String& details) = 0;
  virtual void OnActionIssue(const IpcActionInfo& action, const Common::Error& error) = 0;
};

// Records the tool's final report.
class IpcCompletionTrap {
 public:
  IpcCompletionTrap() = default;
  IpcCompletionTrap(const IpcCompletionTrap&) = delete;
  IpcCompletionTrap& operator=(const IpcCompletionTrap&) = delete;
  virtual ~IpcCompletionTrap() = default;

  virtual void SetCompletion(const Common::Error& error) = 0;
};

// One running tool: exactly one Wait, then release the handle.
class UpgradeToolControl {
 public:
  UpgradeToolControl() = default;
  UpgradeToolControl(const UpgradeToolControl&) = delete;
  UpgradeToolControl& operator=(const UpgradeToolControl&) = delete;
  virtual ~UpgradeToolControl() = default;

  // Blocks until the tool has exited and its output is consumed. Empty on success; else the
  // reported failure (or 0x28C0005 when none was reported) with the exit details 0x28C0002
  // as its innermost cause, or the exit details alone after a reported success.
  virtual Common::Error Wait() = 0;
  // SIGTERM to the tool, which is expected to report completion status 3.
  virtual void Interrupt() = 0;
};

// Starts the tool. Throws 0x28C0006 (with the cause) when it cannot be located, and the
// launcher's error when it cannot be started.
std::shared_ptr<UpgradeToolControl> CreateUpgradeControl(const UpgradeToolRequest& request,
                                                         std::shared_ptr<IpcControl> control);
// The tool's path followed by its arguments; throws as GetUpgradeToolFullPath.
void BuildUpgradeToolArguments(const UpgradeToolRequest& request,
                               std::vector<Common::String>& arguments);
// The full path the registry names ("executable" under Software\Tolvane\UpgradeTool);
// 0x28C0006 with the cause when it is not registered or the file is missing.
Common::String GetUpgradeToolFullPath();

}  // namespace EnterpriseUpgrade
