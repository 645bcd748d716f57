// The install's last word on the HTTP proxy: the operator's proxy, else the one stored in
// the registry, is saved machine-wide and handed to the agent core of each installed home.
//
//   Registration::SaveHttpProxyConfiguration(cloudAddress,   // or null
//                                            0, agentInstalled, managementServerInstalled);
#pragma once

namespace Registration {

// `address` (may be null) becomes the agent core's no-proxy address when `setException`
// is not 0; the agent-core writes go to "/opt/tolvane" with `agentHome` and to
// "/opt/tolvane/management_agent" with `managementAgentHome`. Failures are warnings in the
// trace log; nothing is thrown.
void SaveHttpProxyConfiguration(const char* address, int setException, bool agentHome,
                                bool managementAgentHome);

}  // namespace Registration
