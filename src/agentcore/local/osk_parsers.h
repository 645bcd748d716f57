// The parsers of the agent-core service's answers. A body that is not the expected JSON
// is logged at the error level and throws OskErrorException code 4 with an empty message;
// answers that carry credentials (client credentials, tokens, registrations) are never
// quoted in the clear: their bodies appear in the masked form or not at all.
//
//   std::string id = Osk::ParseServerId(R"({"id":"4f1c"})");
#pragma once

#include <string>

#include "agentcore/client/client.h"

namespace Osk {

struct ClientCredentials {
  std::string clientId;
  std::string clientSecret;
};

struct UnitEnvironmentTexts {
  std::string workingDirectory;
  std::string libraryDirectory;
  std::string logDirectory;
  std::string tempDirectory;
  std::string configDirectory;
};

struct ProxyTexts {
  std::string http;
  std::string https;
  std::string noProxy;
};

struct RegistrationRecord {
  bool cloud = false;
  std::string server;
  std::string tenantId;
  std::string tenantUUID;  // empty when the answer has none
  std::string clusterId;   // empty when the answer has none
};

struct ZmqGatewayRecord {
  std::string address;
  std::string publicKey;
};

// "/idp/clients": the texts "client_id" and "client_secret".
ClientCredentials ParseClientCredentials(const std::string& body);
// "/idp/token": "access_token" (text) and "expires_in" (an integer of seconds; values
// beyond 32 bits are clamped); the expiry is that far ahead on the steady clock.
AccessToken ParseTokenResponse(const std::string& body);
// "/api/agent/v1/id": the text "id".
std::string ParseServerId(const std::string& body);
// "null", an empty body or a member that is not a text give empty texts.
UnitEnvironmentTexts ParseUnitEnvironment(const std::string& body);
ProxyTexts ParseProxyConfig(const std::string& body);
// Status: the object "upstream" (code 14 "ostrel is not registered" without it) with the
// booleans "online" and "connected".
UpstreamStatus ParseUpstreamStatus(const std::string& body);
// "cloud" (boolean), "server" and "tenantId" (texts) must be there.
RegistrationRecord ParseRegistration(const std::string& body);
// "null" or empty: the empty record; the first text of "addresses" and "publicKey".
ZmqGatewayRecord ParseZmqGateway(const std::string& body);
// Status: none without an object "enrollment"; its text "server" otherwise.
EnrollmentInfoHandle ParseEnrollmentInfo(const std::string& body);

}  // namespace Osk
