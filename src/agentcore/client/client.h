// The abstract agent-core client behind every osk_client_t handle: the local-service client
// (OskClient) and the direct cloud client implement it. Operations throw OskErrorException;
// the plain-function interface turns it into error records. The base part holds what both
// share: the cached access token (refreshed when less than 30 s of it remain), the client's
// own retry policy and the waits of its running retry loops.
//
//   handle->client->GetServerId(buffer, size, &needed);   // copy-out: code 11 when short
//   std::string token = client.GetCachedAccessToken();    // refreshes a stale token first
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/records/osk_records.h"
#include "agentcore/retry/retry_loop.h"

namespace Osk {

class RsaKeyPair;

struct ProxyRecordFree {
  void operator()(osk_http_proxy_t* proxy) const { osk_http_proxy_free(proxy); }
};
using ProxyRecord = std::unique_ptr<osk_http_proxy_t, ProxyRecordFree>;

// The directories of a unit, texts allocated with new[] and owned with the record.
struct UnitEnvironment {
  char* workingDirectory = nullptr;
  char* libraryDirectory = nullptr;
  char* logDirectory = nullptr;
  char* tempDirectory = nullptr;
  char* configDirectory = nullptr;
};
// Releases the texts (delete[]) and the record (delete); nothing for null.
void FreeUnitEnvironment(UnitEnvironment* environment);
struct UnitEnvironmentFree {
  void operator()(UnitEnvironment* environment) const { FreeUnitEnvironment(environment); }
};
using UnitEnvironmentHandle = std::unique_ptr<UnitEnvironment, UnitEnvironmentFree>;

// The server of a pending enrollment, a text allocated with new[].
struct EnrollmentInfo {
  char* server = nullptr;
};
void FreeEnrollmentInfo(EnrollmentInfo* info);
struct EnrollmentInfoFree {
  void operator()(EnrollmentInfo* info) const { FreeEnrollmentInfo(info); }
};
using EnrollmentInfoHandle = std::unique_ptr<EnrollmentInfo, EnrollmentInfoFree>;

// The state of the service's connection to the cloud.
struct UpstreamStatus {
  bool online = false;
  bool connected = false;
};

// An access token and the steady-clock instant (ns) at which it expires.
struct AccessToken {
  std::string tokenType;
  std::string accessToken;
  std::int64_t expiryNs = 0;
};

// The current steady-clock instant in ns, the clock of token expiries.
std::int64_t SteadyNowNs();

class Client {
 public:
  virtual ~Client() = default;

  // Connecting: each obtains the unit's client credentials (or is given them) and a token.
  virtual void ConnectSingleSignOn() = 0;
  virtual void ConnectUserPassword(const std::string& user, const std::string& password) = 0;
  virtual void ConnectBearer(const std::string& token) = 0;
  virtual void ConnectClientCredentials(const std::string& clientId,
                                        const std::string& clientSecret) = 0;
  // Null: the service's shared key pair. The caller's pair stays the caller's.
  virtual void ConnectKeyPair(const RsaKeyPair* keyPair) = 0;
  // Repeats the last connect.
  virtual void Reconnect() = 0;

  // Copy-out operations store the needed size first; code 11 for a short buffer, 1 for none.
  virtual void GetAuthToken(char* buffer, const std::string& scope, std::size_t size,
                            std::size_t* needed) = 0;
  virtual void GetGlobalAuthToken(char* buffer, const std::string& scope, std::size_t size,
                                  std::size_t* needed) = 0;
  virtual void GetOAuth2Id(char* buffer, std::size_t size, std::size_t* needed) = 0;
  virtual void GetOAuth2Secret(char* buffer, std::size_t size, std::size_t* needed) = 0;
  // Verifies a token presented to a unit; each scope entry goes to the callback.
  virtual void VerifyAuthToken(const char* token, std::size_t length, osk_scope_callback_t callback,
                               void* context) = 0;
  virtual void Ping() = 0;
  virtual void NotifyReady(const std::string& host, std::uint16_t port) = 0;
  virtual void GetServerLocation(char* buffer, std::size_t size, std::size_t* needed) = 0;
  virtual void GetServerId(char* buffer, std::size_t size, std::size_t* needed) = 0;

  // Registration; an empty TOTP code or user id counts as none.
  virtual void RegisterUserCredentials(const std::string& user, const std::string& password,
                                       const std::string& totpCode,
                                       const osk_register_info& options) = 0;
  virtual void RegisterToken(const std::string& token, const osk_register_info& options) = 0;
  virtual void RegisterRefreshToken(const std::string& refreshToken, const std::string& clientId,
                                    const std::string& userId, const std::string& serverUrl,
                                    const osk_register_info& options) = 0;
  virtual void RegisterEnrollmentToken(const std::string& token, const std::string& server) = 0;
  virtual void RefreshRegistration() = 0;
  virtual bool IsRegistered() = 0;
  virtual bool RegistrationIsCloud() = 0;
  virtual void RegistrationGetServerAddress(char* buffer, std::size_t size,
                                            std::size_t* needed) = 0;
  virtual void RegistrationGetClusterId(char* buffer, std::size_t size, std::size_t* needed) = 0;
  virtual void RegistrationGetTenantId(char* buffer, std::size_t size, std::size_t* needed) = 0;
  virtual void RegistrationGetTenantUUID(char* buffer, std::size_t size, std::size_t* needed) = 0;
  virtual void RegistrationGetZmqGatewayAddress(char* buffer, std::size_t size,
                                                std::size_t* needed) = 0;
  virtual void RegistrationGetZmqGatewayPublicKey(char* buffer, std::size_t size,
                                                  std::size_t* needed) = 0;
  virtual void UnregisterUserCredentials(const std::string& user, const std::string& password,
                                         const std::string& totpCode, bool force) = 0;
  virtual void UnregisterToken(const std::string& token, bool force) = 0;
  virtual void Unregister(bool force) = 0;

  // A request of the caller's, completed with the token; with `serviceErrors` a failure the
  // service itself reports is thrown instead of being returned as the response.
  virtual std::unique_ptr<OskResponse> HttpRoundtrip(const OskRequest& request,
                                                     bool serviceErrors) = 0;
  // Stops the running requests and the waits between attempts (code 12).
  virtual void AbortAll() = 0;
  // None when the client has no unit environment.
  virtual UnitEnvironmentHandle GetUnitEnv() = 0;
  // The proxy settings of the service, a new record.
  virtual ProxyRecord GetProxyConfig() = 0;
  // Stores the proxy settings in the service.
  virtual void SetProxyConfig(const osk_http_proxy_t& proxy) = 0;
  virtual UpstreamStatus GetUpstreamStatus() = 0;
  // None when no enrollment is pending.
  virtual EnrollmentInfoHandle GetEnrollmentInfo() = 0;
  // Requests a new access token, caches and returns it.
  virtual std::string RefreshToken() = 0;
  // Runs the action with the client's reconnection, retries and token refresh.
  virtual void Execute(const std::function<void()>& action, const RetryPolicy& policy) = 0;

  // Replaces the cached token.
  void StoreToken(const AccessToken& token);
  // The cached token, refreshed first (RefreshToken) when less than 30 s of it remain.
  std::string GetCachedAccessToken();
  // Replaces the client's own policy; not while requests of the client run.
  void SetRetryPolicy(std::uint32_t timeLimitMs, osk_retry_callback_t callback, void* context);
  const RetryPolicy& OwnRetryPolicy() const { return retryPolicy_; }
  RetryWaitSet& RetryWaits() { return retryWaits_; }

 protected:
  Client() = default;

 private:
  std::mutex tokenMutex_;
  std::string tokenType_;
  std::string accessToken_;
  std::int64_t expiryNs_ = 0;
  RetryPolicy retryPolicy_;
  RetryWaitSet retryWaits_;
};

// The request's own policy when its time limit is set, else the client's, else the
// settings' default policy, else the settings' reconnect policy.
const RetryPolicy& SelectRetryPolicy(const Client& client, const OskRequest* request);

// A copy of the text in a new char[] (with its NUL), released with delete[].
char* DupCString(const std::string& text);

// HTTP status 401 with the error code "InvalidClient" or "INVALID_CLIENT".
bool IsInvalidClientError(const OskErrorException& exception);
// An error of the service itself: domain "AGENT_CORE" and a status other than 401.
bool IsAgentCoreError(const OskErrorException& exception);

}  // namespace Osk

// The client handle of the plain-function interface; empty until a client is connected.
struct osk_client {
  std::unique_ptr<Osk::Client> client;
};
