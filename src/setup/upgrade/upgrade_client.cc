/*
 * Locates the upgrade tool, starts it and turns its end into one error. CreateUpgradeControl
 * builds the argument list and starts the process, whose standard output runs through the stream
 * and the bridge back into SetCompletion, while standard error collects in memory. Wait then joins
 * the last reported completion with the exit details. Start must have succeeded before Wait, which
 * uses the process without checking for it.
 */
#include <signal.h>

#include <cstdio>

#include "config/registry/reg_helpers.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"
#include "core/text/trim.h"
#include "core/text/utf.h"
#include "files/util/file_io.h"
#include "resource/string_resource.h"
#include "setup/upgrade/upgrade_client_impl.h"

namespace EnterpriseUpgrade {
namespace {

constexpr const char* kSource = "enterprise/tools/upgrade/client/source/api";

}  // namespace

Common::String GetUpgradeToolFullPath() {
  try {
    const Common::String key = GetStringResource("upgrade_root_regkey");
    const Common::String name = GetStringResource("upgrade_executable_regvalue");
    Common::String path;
    const Common::Error error =
        Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key, name, path);
    // Thrown so that a failed registry read reaches the same handler as the other lookups and
    // becomes the reason of the not-found error.
    if (error) throw error;
    return FileUtils::StatFile(path).fullPath;
  } catch (const Common::Error& cause) {
    Common::Error error(kUpgradeToolNotFound, GetMessageStringW(MSG_UPGRADE_TOOL_NOT_FOUND),
                        MV_SITE("GetUpgradeToolFullPath"));
    error.SetReason(cause);
    throw error;
  }
}

// Each option and its value form one argument, so no quoting is needed. Workflows a and b with
// logging gate 5 and nothing else give the path, --workflow=a, --workflow=b and --logging-gate=5.
void BuildUpgradeToolArguments(const UpgradeToolRequest& request,
                               std::vector<Common::String>& arguments) {
  arguments.clear();
  arguments.push_back(GetUpgradeToolFullPath());
  for (const std::string& workflow : request.workflows) {
    arguments.push_back(WideFromUtf8("--workflow=" + workflow));
  }
  if (!request.stage.empty()) arguments.push_back(WideFromUtf8("--stage=" + request.stage));
  if (request.loggingGate != 0) {
    char gate[32];
    std::snprintf(gate, sizeof gate, "%llu", static_cast<unsigned long long>(request.loggingGate));
    arguments.push_back(WideFromUtf8(std::string("--logging-gate=") + gate));
  }
  if (!request.previousVersion.empty()) {
    arguments.push_back(WideFromUtf8("--previous-version=" + request.previousVersion));
  }
}

std::shared_ptr<UpgradeToolControl> CreateUpgradeControl(const UpgradeToolRequest& request,
                                                         std::shared_ptr<IpcControl> control) {
  std::vector<Common::String> arguments;
  BuildUpgradeToolArguments(request, arguments);
  auto tool = std::make_shared<UpgradeControlImpl>(std::move(control));
  tool->Start(arguments);
  return tool;
}

// Rebuilds the chain from its inner end, one recursion per record: A with reason B and the cause C
// becomes A, B, C. Working on the copy in head leaves the caller's chain as it was.
Common::Error AppendInnermostCause(const Common::Error& chain, const Common::Error& cause) {
  if (!chain) return cause;
  Common::Error head = chain;
  const Common::Error reason = chain.Reason();
  head.SetReason(reason ? AppendInnermostCause(reason, cause) : cause);
  return head;
}

// Starts out with the unknown-status error, so a tool that exits with 0 but never reports
// completion still counts as failed. The bridge gets a reference to this object and only stores it
// during construction.
UpgradeControlImpl::UpgradeControlImpl(std::shared_ptr<IpcControl> control)
    : completion_(kUpgradeUnknownStatus, GetMessageStringW(MSG_UPGRADE_UNKNOWN_STATUS),
                  MV_SITE("UpgradeControlImpl")),
      bridge_(std::move(control), *this),
      stream_(std::make_shared<JsonStream>(bridge_)),
      stderr_(Common::MemoryFile::Create()) {}

void UpgradeControlImpl::Start(const std::vector<Common::String>& arguments) {
  ChildProcess::CreateParams params;
  params.argv = arguments;
  params.stdIn = ChildProcess::MakeNullHandle();
  params.stdOut = ChildProcess::MakePipeHandle(stream_);
  params.stdErr = ChildProcess::MakePipeHandle(stderr_);
  process_ = ChildProcess::Create(params);
  commandLine_ = arguments;
}

// An empty completion with exit code 3 gives the exit details alone; a reported failure with exit
// code 0 gives that failure with the details behind it. completion_ has no lock, so it must be
// read only after the process wait. A failing result is stored back, so a second call would append
// the details again.
Common::Error UpgradeControlImpl::Wait() {
  // Returns once the tool has ended and both readers have delivered everything.
  const int exitCode = process_->Wait();
  if (!completion_ && exitCode == 0) return Common::Error();
  completion_ = AppendInnermostCause(completion_, ProcessResult(exitCode));
  return completion_;
}

void UpgradeControlImpl::Interrupt() {
  const int pid = process_ != nullptr ? process_->GetPid() : -1;
  // The check matters because kill treats 0 and -1 as groups of processes, not as one. This does
  // not wait for the tool to end; the outcome still comes from Wait.
  if (pid > 0) kill(pid, SIGTERM);
}

// The last report wins, and an empty error replaces the initial unknown status with success.
void UpgradeControlImpl::SetCompletion(const Common::Error& error) { completion_ = error; }

Common::Error UpgradeControlImpl::ProcessResult(int exitCode) {
  char code[32];
  std::snprintf(code, sizeof code, "%lli", static_cast<long long>(exitCode));
  const std::uint8_t* data = stderr_->GetData();
  const std::string printed(reinterpret_cast<const char*>(data),
                            data != nullptr ? stderr_->Size() : 0);
  Common::String stderrText = TrimW(WideFromUtf8(printed));
  if (stderrText.empty()) stderrText = u"<none>";
  Common::String command;
  // Joined with single spaces and without quoting, as text for the error message, not for running
  // again.
  for (std::size_t i = 0; i < commandLine_.size(); ++i) {
    if (i > 0) command += u' ';
    command += commandLine_[i];
  }
  return Common::Error(
      kUpgradeExitDetails, GetMessageStringW(MSG_UPGRADE_EXIT_DETAILS),
      {Common::ErrorParam::Narrow("ExitCode", code), Common::ErrorParam::Wide("Stderr", stderrText),
       Common::ErrorParam::Wide("Command", command)},
      MV_SITE("ProcessResult"));
}

}  // namespace EnterpriseUpgrade
