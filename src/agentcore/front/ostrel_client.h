// OstrelClient::Client: what the setup program asks of the local agent-core service (its
// home, addresses, unit credentials and tokens, the registration and its state, token
// verification, the proxy, unit control and requests carried by the service), with the
// records the operations take and return. OstrelClient::OskClient (osk_front.h) is the one
// implementation; every operation but VerifyAuthToken, StartUnit and StopUnit throws
// Common::Error when the agent core fails, and those three return it.
//
//   OstrelClient::OskClient front("enlister_tool", {true, 30, 30, {}, {}});
//   const OstrelClient::Client& client = front;
//   const std::string agentId = client.GetId();
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/non_copyable.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "core/time/retry.h"
#include "http/proxy/http_proxy_settings.h"
#include "http/transport/transport.h"

namespace OstrelClient {

struct Endpoint {
  std::string host;
  std::uint32_t port = 0;
};

struct ZmqCommunication {
  std::string publicKey;
  Endpoint address;
};

struct UnitCredentials {
  std::string clientId;
  std::string clientSecret;
};

struct RegistrationInfo {
  std::string serverAddress;
  std::string tenantId;
  bool isCloud = false;
  std::string tenantUuid;
};

struct RegistrationOptions {
  std::string serverAddress;
  std::string tenantId;
  bool cloud = false;
  bool clean = false;
};

struct UserCredentials {
  Common::String login;
  Common::String password;
};

// Asked for each entry of a verified token's scope (tid, rn, rp, role); true accepts it.
using VerificationCallback = std::function<bool(const std::string& tid, const std::string& rn,
                                                const std::string& rp, const std::string& role)>;

class Client : public Common::NonCopyable {
 public:
  virtual ~Client() = default;

  virtual std::string GetHomePath() const = 0;
  // The registration server, or the service's location without an agent-core service.
  virtual Endpoint GetAddress() const = 0;
  virtual UnitCredentials AuthenticateAgentUnit() const = 0;
  virtual std::string GetAccessToken() const = 0;
  virtual std::string GetAccessGlobalToken(const std::string& scope) = 0;
  virtual std::string GetId() const = 0;
  virtual RegistrationInfo GetRegistrationInfo() const = 0;
  virtual bool IsCloudEnvironment() const = 0;
  virtual std::string GetServerAddress() const = 0;
  virtual std::string GetTenantID() const = 0;
  virtual std::string GetTenantUUID() const = 0;
  virtual ZmqCommunication GetZmqCommunication() const = 0;
  virtual void Register(const RegistrationOptions& options, const UserCredentials& credentials,
                        const std::string& zmqPublicKey, const std::string& deploymentTag) = 0;
  virtual void Register(const RegistrationOptions& options, const std::string& token,
                        const std::string& zmqPublicKey, const std::string& deploymentTag) = 0;
  virtual void Register(const RegistrationOptions& options, const std::string& refreshToken,
                        const std::string& clientId, const std::string& userId,
                        const std::string& zmqPublicKey, const std::string& deploymentTag) = 0;
  virtual bool IsRegistered() const = 0;
  virtual void Unregister(const UserCredentials& credentials) = 0;
  virtual void Unregister(const std::string& token) = 0;
  virtual void RefreshRegistration() = 0;
  virtual void Unregister(bool force) = 0;
  // Empty on success. An empty callback accepts no scope entry.
  virtual Common::Error VerifyAuthToken(const std::string& token,
                                        const VerificationCallback& callback) = 0;
  virtual HttpProxySettings GetHttpProxySettings() const = 0;
  virtual void SetHttpProxySettings(const HttpProxySettings& settings) = 0;
  virtual void NotifyUnitReady(const std::string& host, std::uint16_t port) = 0;
  // Run the agent core's executable; empty on success.
  virtual Common::Error StartUnit(const std::string& unit) const = 0;
  virtual Common::Error StopUnit(const std::string& unit) const = 0;
  // The request through the agent-core service, whatever the answer's status. `retry`
  // applies to this request (it must outlive the call); `timeoutMs` 0 leaves the default.
  virtual Http::TransportResult PerformRequest(const std::string& method,
                                               const Http::TransportRequest& request,
                                               const Common::Retry& retry,
                                               std::uint32_t timeoutMs) const = 0;
};

}  // namespace OstrelClient
