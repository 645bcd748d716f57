// The direct cloud client: the agent-core client that talks to the cloud's identity
// provider and agent manager itself where no local agent-core service is to be used. It
// keeps its agent identity and registration in the agent-core files (reg.yml, oauth.yml),
// registers and removes the agent, takes client-credentials tokens from the identity
// provider and sends the caller's requests to the registration server. Operations that
// need a running agent core throw NotImplementedException. Credentials only ever go over
// https when the configured server is https, and no answer body that may carry a secret
// reaches a log line or an error text in the clear.
//
//   Osk::ClientDirect client(32);
//   client.RegisterUserCredentials("admin", password, "", options);
//   client.GetServerId(buffer, sizeof buffer, &needed);
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "agentcore/client/client.h"
#include "agentcore/config/stored_settings.h"
#include "agentcore/curl/handle_pool.h"

namespace Osk {

// One unit of the registration body: name, release id "0.0.0", build "1".
struct RegistrationUnit {
  std::string name;
  std::string releaseId = "0.0.0";
  std::string build = "1";
};

// What the registration body is made of; empty texts other than the host name and the id
// are left out of it.
struct RegistrationRequest {
  std::string id;
  std::string clusterId;
  std::string hostname;
  std::string coreReleaseId = "1.0.1";
  std::string coreBuild = "1";
  std::vector<RegistrationUnit> units;
  std::string tenantId;
  std::string platformFamily = "LINUX";
  std::string platformArch = "X64";
  std::string platformName = "linux";
  std::string deploymentTag;
  std::string agentPublicKey;
  std::string oauthClientSecret;
};

// The registration answer; the tenant UUID is always empty.
struct RegistrationResponse {
  std::string clientId;
  std::string clientSecret;
  std::string tenantId;
  std::string tenantUUID;
  std::string registrationId;
  std::string idpAddress;  // in the form of NormalizeServerUrl
  std::string idpName;
  std::vector<std::string> gatewayAddresses;
  std::string gatewayPublicKey;
};

// The arguments of a registration; an empty text counts as not given. With a token no
// user name and password are needed.
struct RegisterArguments {
  std::string server;
  bool cloud = true;
  std::string user;
  std::string password;
  std::string totpCode;
  std::string token;
  std::string clusterId;
  std::string tenantId;
  std::string deploymentTag;
  std::string agentPublicKey;
  std::string oauthClientSecret;
  std::string origin;
};

// "" stays ""; otherwise "https://" in front unless the text begins with "http://" or
// "https://", and one trailing '/' dropped.
std::string NormalizeServerUrl(const std::string& server);
// A server that is not the cloud answers on port 9877: ":9877" goes after the host when
// the address names no port, before any path.
std::string WithRegistrationPort(const std::string& address);

class ClientDirect final : public Client {
 public:
  // Reads etc/ostrel.yaml, the registration and the saved proxy; a home whose reg.yml
  // holds no agent id gets a new one, saved at once (a failed write leaves the
  // constructor). A TLS check switched off in etc/ostrel.yaml is honoured with a warning.
  explicit ClientDirect(std::uint16_t poolCapacity);
  ~ClientDirect() override;

  void ConnectSingleSignOn() override {}
  void ConnectUserPassword(const std::string&, const std::string&) override {}
  void ConnectBearer(const std::string&) override {}
  void ConnectClientCredentials(const std::string&, const std::string&) override {}
  void ConnectKeyPair(const RsaKeyPair*) override {}
  void Reconnect() override {}

  void GetAuthToken(char* buffer, const std::string& scope, std::size_t size,
                    std::size_t* needed) override;
  void GetGlobalAuthToken(char* buffer, const std::string& scope, std::size_t size,
                          std::size_t* needed) override;
  void GetOAuth2Id(char* buffer, std::size_t size, std::size_t* needed) override;
  void GetOAuth2Secret(char* buffer, std::size_t size, std::size_t* needed) override;
  void VerifyAuthToken(const char* token, std::size_t length, osk_scope_callback_t callback,
                       void* context) override;
  void Ping() override;
  void NotifyReady(const std::string& host, std::uint16_t port) override;
  void GetServerLocation(char* buffer, std::size_t size, std::size_t* needed) override;
  void GetServerId(char* buffer, std::size_t size, std::size_t* needed) override;

  void RegisterUserCredentials(const std::string& user, const std::string& password,
                               const std::string& totpCode,
                               const osk_register_info& options) override;
  void RegisterToken(const std::string& token, const osk_register_info& options) override;
  void RegisterRefreshToken(const std::string& refreshToken, const std::string& clientId,
                            const std::string& userId, const std::string& serverUrl,
                            const osk_register_info& options) override;
  void RegisterEnrollmentToken(const std::string& token, const std::string& server) override;
  void RefreshRegistration() override {}
  bool IsRegistered() override;
  bool RegistrationIsCloud() override;
  void RegistrationGetServerAddress(char* buffer, std::size_t size, std::size_t* needed) override;
  void RegistrationGetClusterId(char* buffer, std::size_t size, std::size_t* needed) override;
  void RegistrationGetTenantId(char* buffer, std::size_t size, std::size_t* needed) override;
  void RegistrationGetTenantUUID(char* buffer, std::size_t size, std::size_t* needed) override;
  void RegistrationGetZmqGatewayAddress(char* buffer, std::size_t size,
                                        std::size_t* needed) override;
  void RegistrationGetZmqGatewayPublicKey(char* buffer, std::size_t size,
                                          std::size_t* needed) override;
  // The force flag makes no difference here.
  void UnregisterUserCredentials(const std::string& user, const std::string& password,
                                 const std::string& totpCode, bool force) override;
  void UnregisterToken(const std::string& token, bool force) override;
  void Unregister(bool force) override;

  // The caller's request to the registration server (code 14 when not registered), with
  // the token and an empty "Expect:" added where it lacks them.
  std::unique_ptr<OskResponse> HttpRoundtrip(const OskRequest& request,
                                             bool serviceErrors) override;
  void AbortAll() override;
  UnitEnvironmentHandle GetUnitEnv() override { return nullptr; }
  // The effective proxy as the http text; https and no-proxy texts are empty.
  ProxyRecord GetProxyConfig() override;
  // Saves the record's http text as the client's proxy (http-proxy.yaml).
  void SetProxyConfig(const osk_http_proxy_t& proxy) override;
  // Online when HEAD ".ping" (cloud) or "idp/authorize" answers 200; never connected.
  UpstreamStatus GetUpstreamStatus() override;
  EnrollmentInfoHandle GetEnrollmentInfo() override;
  // A client-credentials token without scope, cached; "" without an identity provider.
  std::string RefreshToken() override;
  // Runs the action, and once more after a token refresh when it fails with HTTP 401.
  void Execute(const std::function<void()>& action, const RetryPolicy& policy) override;

  // One request with the client's proxy and TLS checks; any status is a result, a failed
  // transfer throws Curl::Exception. A time-out of 0 is the settings' default.
  OskResponse PerformRequest(const std::string& method, const std::string& url,
                             const std::vector<std::string>& headerLines, const std::string& body,
                             std::int64_t timeoutMs);
  // The password grant at the server's "/api/2/idp/token" (cloud) or "/idp/token".
  AccessToken RequestPasswordToken(const std::string& server, bool cloud, const std::string& user,
                                   const std::string& password, const std::string& totpCode,
                                   const std::string& origin);
  // The client-credentials grant at the server's "/idp/token".
  AccessToken RequestClientToken(const std::string& server, const std::string& clientId,
                                 const std::string& clientSecret, const std::string& scope);
  // Registers the agent (account lookup, password grant, registration, client grant,
  // confirmation) and saves the registration; a failure leaves it as it was.
  void Register(const RegisterArguments& arguments);
  // Removes the agent from the registration server and empties the saved registration.
  void DeleteAgent(const std::string& user, const std::string& password,
                   const std::string& totpCode, const std::string& token);

  // "token_type" and "access_token" (texts) and "expires_in" (an integer); code 4 with the
  // masked body otherwise.
  static AccessToken ParseTokenResponse(const std::string& body);
  // The compact JSON body, members in byte order of their names.
  static std::string BuildRegistrationBody(const RegistrationRequest& request);
  // Code 4 with the masked body when a required member is missing.
  static RegistrationResponse ParseRegistrationResponse(const std::string& body);

 private:
  struct Transport {
    std::string proxy;
    bool verifyHost = true;
    bool verifyPeer = true;
  };
  Transport TransportSettings();
  // The effective proxy: the saved one, else the one of etc/ostrel.yaml (under the lock).
  const std::string& EffectiveProxy() const;
  void LogLine(const std::string& operation, const std::string& detail) const;
  void MakeAgentId();
  void CopyField(std::string RegistrationData::*field, char* buffer, std::size_t size,
                 std::size_t* needed);
  // Where the registration goes: the configured server, the account's server of a cloud
  // registration with user and password, a non-cloud server with its port.
  std::string RegistrationBase(const RegisterArguments& arguments, const std::string& configured);
  // "bearer" and the token given, else the password grant's token.
  std::string Authorization(const std::string& base, bool cloud,
                            const RegisterArguments& arguments);
  // The requests of Register: the new registration, and the client token it gives.
  RegistrationData Exchange(const RegisterArguments& arguments, AccessToken& clientToken);

  TlsSettings tls_;
  RegistrationData registration_;
  std::string savedProxy_;
  std::string tenantUUID_;
  CURLEasyHandlePool pool_;
  mutable std::recursive_mutex mutex_;
};

}  // namespace Osk
