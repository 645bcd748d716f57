// The records the client library keeps in the agent-core files itself: the machine's
// registration (var/ostrel/reg.yml, with the identity provider and client credentials in
// var/ostrel/oauth.yml), the service's TLS switches and environment proxy (etc/ostrel.yaml,
// read only) and the direct client's proxy (var/ostrel/http-proxy.yaml).
//
//   Osk::RegistrationData data = Osk::LoadRegistrationData();   // layouts 0, 1 and 2
//   data.agentId = id;
//   Osk::SaveRegistrationData(data);                             // always layout 2
#pragma once

#include <string>
#include <vector>

namespace Osk {

struct RegistrationData {
  bool isCloud = false;
  std::string serverAddress;
  std::string clusterId;
  std::string tenantId;
  std::vector<std::string> gatewayAddresses;  // of the message gateway
  std::string gatewayPublicKey;
  std::string agentPublicKey;
  std::string deploymentTag;
  std::string idpAddress;
  std::string idpName;
  std::string clientId;      // OAuth 2.0 client id
  std::string clientSecret;  // OAuth 2.0 client secret
  std::string agentId;

  bool operator==(const RegistrationData&) const = default;
};

struct TlsSettings {
  bool verify = true;
  bool verifyHost = true;
  bool verifyPeer = true;
  std::string httpProxy;  // "env/http-proxy" of etc/ostrel.yaml
};

// The registration of reg.yml (by its "version": 0 or absent, 1, 2 and more), with the
// client values of oauth.yml for layout 2; the empty record when reg.yml is missing.
RegistrationData LoadRegistrationData();
// Rewrites reg.yml in layout 2 (the older layouts' subtrees removed, other keys kept),
// then oauth.yml. A failure to save reg.yml leaves oauth.yml as it was.
void SaveRegistrationData(const RegistrationData& data);
// Empties every field in memory; nothing is written.
void ClearRegistrationData(RegistrationData& data);

// Verification on and no proxy unless etc/ostrel.yaml says otherwise.
TlsSettings LoadTlsSettings();

// "http-proxy" of http-proxy.yaml; empty when the file or the key is missing.
std::string LoadProxyConfig();
// Sets "http-proxy" (the file's other keys stay) and saves the file.
void SaveProxyConfig(const std::string& proxy);

}  // namespace Osk
