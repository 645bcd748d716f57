/*
 * Runs the group tool and supplies the version directory used in the uninstall wrapper's library
 * path.
 */
#include "setup/install/machine_setup.h"

#include <cstdio>

#include "files/process/command_runner.h"
#include "run/log/trace_log.h"

bool CreateProductGroup(std::string& output) {
  TraceLog::Info("Creating tolvane group ...");
  Common::CommandOptions options;
  // The group tool must not pick up the setup program's own library copies.
  options.cleanLibraryEnvironment = true;
  // Error text is merged into the output because CreateProductGroupRetrying searches it for the
  // lock's path. With -f an existing group counts as success.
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
