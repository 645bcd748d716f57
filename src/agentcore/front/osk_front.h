// OstrelClient::OskClient, the front through which the setup program talks to the local
// agent-core service: one client handle of the plain-function interface, connected by single
// sign-on under a unit name and the caller's retry policy, whose every failure becomes a
// Common::Error (front_errors.h). Making one sets process-wide library state: the unit
// name, the default request time-out (setting "ostrel/http_timeout_in_seconds", 60 s when
// it cannot be read or is no number), the reconnect budget (count x interval x 1000 ms, set
// before the first connection, which it bounds too) and the library's log, which goes to
// the trace log, errors only. Destroying any front leaves the process's reconnect policy at
// one attempt. A call that waits for the service longer than a second shows a status window
// on a person's screen until it ends (front_wait_impl.h). A stop signal ends the library's
// waits and transfers at once, and the call then throws Common::RunStopped on the run's
// thread (front_errors.h).
//
//   OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
//   Http::TransportResult r = front.PerformRequest("GET", request, {false, 30, 30, {}, {}}, 0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/front/ostrel_client.h"

namespace OstrelClient {

class OskClient final : public Client {
 public:
  // Throws Common::Error (site "OskClient") when a step fails, Common::RunStopped when a
  // stop signal ended it; nothing stays connected then.
  OskClient(const char* unitName, const Common::Retry& retry);
  // Cancels what runs and frees the handle; failures are only logged.
  ~OskClient() override;

  std::string GetHomePath() const override;
  Endpoint GetAddress() const override;
  UnitCredentials AuthenticateAgentUnit() const override;
  std::string GetAccessToken() const override;
  std::string GetAccessGlobalToken(const std::string& scope) override;
  std::string GetId() const override;
  RegistrationInfo GetRegistrationInfo() const override;
  bool IsCloudEnvironment() const override;
  std::string GetServerAddress() const override;
  std::string GetTenantID() const override;
  std::string GetTenantUUID() const override;
  ZmqCommunication GetZmqCommunication() const override;
  void Register(const RegistrationOptions& options, const UserCredentials& credentials,
                const std::string& zmqPublicKey, const std::string& deploymentTag) override;
  void Register(const RegistrationOptions& options, const std::string& token,
                const std::string& zmqPublicKey, const std::string& deploymentTag) override;
  void Register(const RegistrationOptions& options, const std::string& refreshToken,
                const std::string& clientId, const std::string& userId,
                const std::string& zmqPublicKey, const std::string& deploymentTag) override;
  bool IsRegistered() const override;
  void Unregister(const UserCredentials& credentials) override;
  void Unregister(const std::string& token) override;
  void RefreshRegistration() override;
  void Unregister(bool force) override;
  Common::Error VerifyAuthToken(const std::string& token,
                                const VerificationCallback& callback) override;
  HttpProxySettings GetHttpProxySettings() const override;
  void SetHttpProxySettings(const HttpProxySettings& settings) override;
  void NotifyUnitReady(const std::string& host, std::uint16_t port) override;
  Common::Error StartUnit(const std::string& unit) const override;
  Common::Error StopUnit(const std::string& unit) const override;
  Http::TransportResult PerformRequest(const std::string& method,
                                       const Http::TransportRequest& request,
                                       const Common::Retry& retry,
                                       std::uint32_t timeoutMs) const override;

  // The library's callbacks: (failure, elapsed milliseconds, context).
  // Logs the reconnection and asks for it.
  static osk_bool_t Reconnect(const osk_error_t* error, std::uint32_t elapsedMs, void* context);
  // Logs and refuses: a front that goes reconnects nothing.
  static osk_bool_t Disconnect(const osk_error_t* error, std::uint32_t elapsedMs, void* context);
  // Logs and refuses: the front's requests are being cancelled.
  static osk_bool_t Cancel(const osk_error_t* error, std::uint32_t elapsedMs, void* context);
  // The context is the Common::Retry it was registered with: Retry's decision, logged.
  static osk_bool_t RetryCallback(const osk_error_t* error, std::uint32_t elapsedMs, void* context);

  struct RetryDecision {
    bool retry;
    const char* resolution;  // "disabled", "outdated", "canceled", "retry cloudfare", ...
  };
  // Whether a failed attempt is tried again under the policy: never when it is disabled or
  // after count x interval x 1000 ms (32-bit) or when its cancel says so; always for HTTP
  // 520 to 530; else as its is-retryable says ("retry" or "fatal"), "fatal" without one.
  static RetryDecision Retry(const osk_error_t* error, std::uint32_t elapsedMs,
                             const Common::Retry& policy);

 private:
  osk_client_t* handle_ = nullptr;
  Common::Retry retry_;
};

// A text getter of the plain-function interface.
using StringGetter = osk_error_t* (*)(osk_client_t*, char*, std::size_t, std::size_t*);

// Runs the getter from a buffer of `initialSize` bytes, growing it to the size the library
// reports while it answers code 11; the text without its terminating NUL. Any other failure
// is thrown, converted with the site.
std::string CallStringGetter(osk_client_t* handle, StringGetter getter, std::size_t initialSize,
                             const Common::ErrorSite& site);

// The default request time-out of a front in seconds, from the read of its setting: 60 when
// the read failed or the text is no decimal number.
std::uint32_t DefaultHttpTimeoutSeconds(const Common::Error& readError, const Common::String& text);

}  // namespace OstrelClient
