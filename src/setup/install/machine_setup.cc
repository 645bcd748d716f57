#include "setup/install/machine_setup.h"

#include <cstdio>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"

bool CreateProductGroup(std::string& output) {
  TraceLog::Info("Creating tolvane group ...");
  Common::CommandOptions options;
  // The group tool must not pick up the setup program's own library copies.
  options.cleanLibraryEnvironment = true;
  const int status =
      Common::CommandRunner::Current().Run("groupadd -f tolvane 2>&1", options, &output);
  if (status != 0) {
    TraceLog::Info("groupadd failed\n%s", output.c_str());
    return false;
  }
  TraceLog::Info("tolvane group created OK.");
  return true;
}

std::string GetRuntimeLibsVersion() {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d", 8, 2, 1);
  return text;
}

bool IsIpTablesActive(bool ipv6) {
  const Common::SystemPath which =
      ipv6 ? Common::SystemPath::kIp6TablesNames : Common::SystemPath::kIpTablesNames;
  std::FILE* file = std::fopen(Common::GetSystemPathC(which), "r");
  if (file == nullptr) return false;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  SafeFClose(file);
  // A line holding only its line feed names no table.
  return read && line[0] != '\n' && line[0] != '\0';
}
