// The dry-run load test of a module, after the module dependency lists are made once.
#include <optional>
#include <string>

#include "core/base/run_value.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/modules/kernel_modules.h"
#include "run/log/trace_log.h"

namespace {

// Whether "depmod -a" succeeded; decided by the first load test of the run.
std::optional<bool> g_depmod_passed;
const Common::RunValue kDepmod([] { g_depmod_passed.reset(); });

bool DepmodPassed() {
  if (!g_depmod_passed) {
    const char* command = "depmod -a > /dev/null 2>&1";
    const int status = Common::CommandRunner::Current().Run(command, {}, nullptr);
    TraceLog::Info("Launched '%s', exit status %d", command, status);
    g_depmod_passed = status == 0;
  }
  return *g_depmod_passed;
}

// modprobe exits with 1 for a module it cannot load; a shell that could not start it
// (127 not found, 126 not executable) or a run that did not end normally (-1) has not
// tested anything either.
bool LoadTestFailed(int status) {
  return status == 1 || status == 126 || status == 127 || status == -1;
}

}  // namespace

bool CheckModuleLoadable(const char* module) {
  if (!DepmodPassed()) return false;
  const std::string command = "modprobe -n " + ShellQuote(module) + " 2>&1";
  const std::string purpose = std::string("Check for ") + module + " module.";
  return !LoadTestFailed(RunLoggedCommand(command.c_str(), purpose.c_str()));
}
