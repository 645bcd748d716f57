// The local-service client: the agent-core client that talks to the agent-core service on
// this machine through an OskConnection. Every operation runs under Execute: a lost
// connection makes it reconnect (refresh the location, repeat the last connect), failures
// that may pass are retried by the policy, and an HTTP 401 gets one token refresh and one
// more run. The unit's client credentials come from the service at connect time; access
// tokens are cached and refreshed when less than 30 s of them remain.
//
//   Osk::OskClient client(std::make_shared<Osk::OskConnectionImpl>("", "", 32));
//   client.ConnectSingleSignOn();
//   client.GetServerId(buffer, sizeof buffer, &needed);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agentcore/client/client.h"
#include "agentcore/curl/osk_connection.h"
#include "agentcore/local/osk_parsers.h"

namespace Osk {

enum class ConnectMode : std::uint32_t {
  kNotConnected = 0,
  kSingleSignOn = 1,
  kUserPassword = 2,
  kBearer = 3,
  kClientCredentials = 4,
  kKeyPair = 5,
};

class OskClient final : public Client {
 public:
  explicit OskClient(std::shared_ptr<OskConnection> connection);
  ~OskClient() override;

  void ConnectSingleSignOn() override;
  void ConnectUserPassword(const std::string& user, const std::string& password) override;
  void ConnectBearer(const std::string& token) override;
  void ConnectClientCredentials(const std::string& clientId,
                                const std::string& clientSecret) override;
  void ConnectKeyPair(const RsaKeyPair* keyPair) override;
  void Reconnect() override;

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
  void RefreshRegistration() override;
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
  void UnregisterUserCredentials(const std::string& user, const std::string& password,
                                 const std::string& totpCode, bool force) override;
  void UnregisterToken(const std::string& token, bool force) override;
  void Unregister(bool force) override;

  std::unique_ptr<OskResponse> HttpRoundtrip(const OskRequest& request,
                                             bool serviceErrors) override;
  void AbortAll() override;
  UnitEnvironmentHandle GetUnitEnv() override;
  ProxyRecord GetProxyConfig() override;
  void SetProxyConfig(const osk_http_proxy_t& proxy) override;
  UpstreamStatus GetUpstreamStatus() override;
  EnrollmentInfoHandle GetEnrollmentInfo() override;
  std::string RefreshToken() override;
  void Execute(const std::function<void()>& action, const RetryPolicy& policy) override;

  // The request under Execute with the client's policy; the body of its 2xx answer. The
  // same request is sent on every attempt.
  std::string PerformWithRetries(const OskRequest& request);
  // The action, made to reconnect when it loses the connection (not inside a reconnect).
  std::function<void()> WithReconnect(std::function<void()> action);
  // A token for the credentials (empty: the stored ones) and the scope, sent once (once more
  // after a reconnect for expired credentials or an unsupported protocol); it is cached.
  std::string RequestClientToken(const std::string& clientId, const std::string& clientSecret,
                                 const std::string& scope);
  ClientCredentials GetCredentials();
  void SetCredentials(const std::string& clientId, const std::string& clientSecret);
  ConnectMode Mode() const { return mode_.load(); }

 private:
  using RequestBuilder = std::function<OskRequest(const std::string& accessToken)>;

  // Under Execute with the client's policy: each run builds its request with the current
  // token (none for `withToken` false) and keeps the 2xx body, which is returned.
  std::string Exchange(const RequestBuilder& build, bool withToken = true);
  // Sign-on steps of modes 1, 2, 3 and 5: "/idp/clients", its credentials, then a token.
  void RegisterClient(const OskRequest& clientsRequest);
  void ConnectWithKeyPair(const RsaKeyPair& keyPair);
  RegistrationRecord ReadRegistration();
  // A registration with user credentials: its answer parsed, then a new access token.
  void Register(const RequestBuilder& build);

  std::shared_ptr<OskConnection> connection_;
  std::string clientId_;
  std::string clientSecret_;
  std::mutex credentialsMutex_;
  // Read by operations of any thread while a reconnect may set it.
  std::atomic<ConnectMode> mode_{ConnectMode::kNotConnected};
  std::string user_;
  std::string password_;
  std::string connectClientId_;
  std::string connectClientSecret_;
  std::string bearerToken_;
  void (*releaseKeyPair_)(RsaKeyPair*);
  RsaKeyPair* keyPair_ = nullptr;
  std::atomic<bool> reconnecting_{false};
};

}  // namespace Osk
