// A client of the agent-core library for tests of the code above the client interface:
// every operation throws NotImplementedException with its name until a test's subclass
// overrides it. Header only: the including test links mv_agentcore.
//
//   class ProxyClient : public test_support::OskStubClient {
//     Osk::ProxyRecord GetProxyConfig() override { return ...; }
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "agentcore/client/client.h"
#include "agentcore/error/osk_exception.h"

namespace test_support {

// A test's subclass overrides just the operations its code is meant to reach; a call to another
// one ends in an exception that names it, not in made-up data. Execute is the exception: it throws
// nothing of its own, so code that wraps its calls in it still gets through to the overridden
// operations.
class OskStubClient : public Osk::Client {
 public:
  void ConnectSingleSignOn() override { Refuse("ConnectSingleSignOn"); }
  void ConnectUserPassword(const std::string&, const std::string&) override {
    Refuse("ConnectUserPassword");
  }
  void ConnectBearer(const std::string&) override { Refuse("ConnectBearer"); }
  void ConnectClientCredentials(const std::string&, const std::string&) override {
    Refuse("ConnectClientCredentials");
  }
  // The pointer is never read, so a null key pair ends in the same exception as a real one.
  void ConnectKeyPair(const Osk::RsaKeyPair*) override { Refuse("ConnectKeyPair"); }
  void Reconnect() override { Refuse("Reconnect"); }
  // As in the other operations that fill a buffer, the throw comes before the buffer or the size
  // result is touched: what the caller had in them is unchanged afterwards.
  void GetAuthToken(char*, const std::string&, std::size_t, std::size_t*) override {
    Refuse("GetAuthToken");
  }
  void GetGlobalAuthToken(char*, const std::string&, std::size_t, std::size_t*) override {
    Refuse("GetGlobalAuthToken");
  }
  void GetOAuth2Id(char*, std::size_t, std::size_t*) override { Refuse("GetOAuth2Id"); }
  void GetOAuth2Secret(char*, std::size_t, std::size_t*) override { Refuse("GetOAuth2Secret"); }
  // The scope callback is not called before the throw; a test that needs it called has to override
  // this operation.
  void VerifyAuthToken(const char*, std::size_t, osk_scope_callback_t, void*) override {
    Refuse("VerifyAuthToken");
  }
  void Ping() override { Refuse("Ping"); }
  void NotifyReady(const std::string&, std::uint16_t) override { Refuse("NotifyReady"); }
  void GetServerLocation(char*, std::size_t, std::size_t*) override { Refuse("GetServerLocation"); }
  void GetServerId(char*, std::size_t, std::size_t*) override { Refuse("GetServerId"); }
  void RegisterUserCredentials(const std::string&, const std::string&, const std::string&,
                               const osk_register_info&) override {
    Refuse("RegisterUserCredentials");
  }
  void RegisterToken(const std::string&, const osk_register_info&) override {
    Refuse("RegisterToken");
  }
  void RegisterRefreshToken(const std::string&, const std::string&, const std::string&,
                            const std::string&, const osk_register_info&) override {
    Refuse("RegisterRefreshToken");
  }
  void RegisterEnrollmentToken(const std::string&, const std::string&) override {
    Refuse("RegisterEnrollmentToken");
  }
  void RefreshRegistration() override { Refuse("RefreshRegistration"); }
  // No return statement is needed, because Refuse is [[noreturn]]: the caller gets the exception
  // and never a false that would pass for "not registered". The operations below that return a
  // value rely on the same.
  bool IsRegistered() override { Refuse("IsRegistered"); }
  bool RegistrationIsCloud() override { Refuse("RegistrationIsCloud"); }
  void RegistrationGetServerAddress(char*, std::size_t, std::size_t*) override {
    Refuse("RegistrationGetServerAddress");
  }
  void RegistrationGetClusterId(char*, std::size_t, std::size_t*) override {
    Refuse("RegistrationGetClusterId");
  }
  void RegistrationGetTenantId(char*, std::size_t, std::size_t*) override {
    Refuse("RegistrationGetTenantId");
  }
  void RegistrationGetTenantUUID(char*, std::size_t, std::size_t*) override {
    Refuse("RegistrationGetTenantUUID");
  }
  void RegistrationGetZmqGatewayAddress(char*, std::size_t, std::size_t*) override {
    Refuse("RegistrationGetZmqGatewayAddress");
  }
  void RegistrationGetZmqGatewayPublicKey(char*, std::size_t, std::size_t*) override {
    Refuse("RegistrationGetZmqGatewayPublicKey");
  }
  void UnregisterUserCredentials(const std::string&, const std::string&, const std::string&,
                                 bool) override {
    Refuse("UnregisterUserCredentials");
  }
  void UnregisterToken(const std::string&, bool) override { Refuse("UnregisterToken"); }
  void Unregister(bool) override { Refuse("Unregister"); }
  std::unique_ptr<Osk::OskResponse> HttpRoundtrip(const Osk::OskRequest&, bool) override {
    Refuse("HttpRoundtrip");
  }
  void AbortAll() override { Refuse("AbortAll"); }
  Osk::UnitEnvironmentHandle GetUnitEnv() override { Refuse("GetUnitEnv"); }
  Osk::ProxyRecord GetProxyConfig() override { Refuse("GetProxyConfig"); }
  void SetProxyConfig(const osk_http_proxy_t&) override { Refuse("SetProxyConfig"); }
  Osk::UpstreamStatus GetUpstreamStatus() override { Refuse("GetUpstreamStatus"); }
  Osk::EnrollmentInfoHandle GetEnrollmentInfo() override { Refuse("GetEnrollmentInfo"); }
  std::string RefreshToken() override { Refuse("RefreshToken"); }
  // Runs the action once, in the caller's thread, and leaves the retry policy unused. What the
  // action throws passes straight out: an action that calls a Ping nobody overrode ends Execute
  // with the NotImplementedException for "Ping" at the first attempt. A test of retries has to
  // override this.
  void Execute(const std::function<void()>& action, const Osk::RetryPolicy&) override { action(); }

 private:
  // Has to throw on every path: if it returned, the overrides with a result would run off their
  // end, which is undefined behaviour. The text is a literal at each call and is not tied to the
  // method by the compiler, so renaming an operation means changing its text too.
  [[noreturn]] static void Refuse(const char* operation) {
    throw Osk::NotImplementedException(operation);
  }
};

}  // namespace test_support
