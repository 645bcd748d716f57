// Starting and stopping a unit of the agent-core service through the service's command-line
// executable ("<cli> start -unit <name>"), whose path the agent core's packages register
// below HKEY_LOCAL_MACHINE under the key and value that the named strings "ostrel_cli_key"
// and "ostrel_cli_path_value_name" give. Without a service (OST_SERVERLESS) nothing runs.
//
//   Common::Error e = OstrelClient::StartUnit("installer");   // empty: started
//   if (e) ... e.FindNumber("code") ...;                      // the exit status, or -1
#pragma once

#include <string>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace OstrelClient {

// The executable's path from the registry; empty when either named string is absent (no
// registry read then) or the read fails (logged).
Common::String GetPathToOstrelExecutable();

// Runs the executable for the unit and waits for it without a time limit. Returns the empty
// error on success or when OST_SERVERLESS asks for no service; "code" -1 for an empty unit
// name or no executable, else the child's exit status. A child that cannot be started
// throws the process layer's Common::Error.
Common::Error StartUnit(const std::string& unit);
Common::Error StopUnit(const std::string& unit);

}  // namespace OstrelClient
