// The loaded modules: "/proc/modules", one module a line ("<name> <size> <use count> ...").
#include <cstdio>
#include <fstream>
#include <string>

#include "core/linux/system_paths.h"
#include "kmod/modules/kernel_modules.h"
#include "run/log/trace_log.h"

bool GetModuleUseCount(const char* module, unsigned* count) {
  std::ifstream table(Common::GetSystemPath(Common::SystemPath::kProcModules));
  if (!table) return false;
  TraceLog::Info("Getting module information for '%s'...", module);
  for (std::string line; std::getline(table, line);) {
    char name[256];
    unsigned size = 0;
    unsigned uses = 0;
    if (std::sscanf(line.c_str(), "%255s %u %u ", name, &size, &uses) != 3) continue;
    // The whole name: "blkshot26" must not find "blkshot26_old".
    if (std::string(name) != module) continue;
    TraceLog::Info("Found: name '%s', memory '%u', usecount '%u'", name, size, uses);
    if (count != nullptr) *count = uses;
    return true;
  }
  TraceLog::Info("Module information for '%s' not found", module);
  return false;
}
