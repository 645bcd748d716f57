// The fixture of the local-service client's tests: a fresh agent-core home with the fake
// agent-core service on its socket, the library's settings and switches kept, and clients
// connected by single sign-on with a short retry budget of their own.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "agentcore/curl/osk_connection.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/local/osk_client.h"
#include "support/agent_home.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_settings.h"

namespace LocalClientTest {

// What a call throws: the exception's code, status, message and target; code 0 when it
// returns.
struct Thrown {
  std::uint32_t code = 0;
  std::int32_t status = 0;
  std::string message;
  std::string url;
};

inline Thrown ThrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const Osk::OskErrorException& e) {
    return {e.Code(), e.HttpStatus(), e.Message(), e.Url()};
  }
  return {};
}

// An error answer of the service, with the exact JSON content type.
inline test_support::FakeAnswer ErrorAnswer(int status, const std::string& domain,
                                            const std::string& code) {
  test_support::FakeAnswer answer(status,
                                  R"({"domain":")" + domain + R"(","code":")" + code + R"("})");
  answer.headers = {{"Content-Type", "application/json"}};
  return answer;
}

using test_support::JsonAnswer;

class LocalClient : public testing::Test {
 protected:
  // A client over a new connection, not connected yet; its own policy allows 2 s of waits.
  std::unique_ptr<Osk::OskClient> Make(const std::string& unit = "installer") {
    auto client =
        std::make_unique<Osk::OskClient>(std::make_shared<Osk::OskConnectionImpl>(unit, "", 32));
    client->SetRetryPolicy(2000, nullptr, nullptr);
    return client;
  }
  std::unique_ptr<Osk::OskClient> Connected(const std::string& unit = "installer") {
    auto client = Make(unit);
    client->ConnectSingleSignOn();
    return client;
  }
  static std::string ServerId(Osk::OskClient& client) {
    char buffer[256];
    std::size_t needed = 0;
    client.GetServerId(buffer, sizeof buffer, &needed);
    return buffer;
  }
  // The last request of the method and path.
  Json::Value Last(const std::string& method, const std::string& path) const {
    const auto requests = service_.RequestsTo(method, path);
    return requests.empty() ? Json::Value() : requests.back();
  }
  std::string Header(const Json::Value& request, const std::string& name) const {
    return test_support::FakeRequestHeader(request, name);
  }

  test_support::ScopedOskSettings settings_;
  test_support::AgentHome home_;
  test_support::FakeOstrelService service_{home_.path()};
};

}  // namespace LocalClientTest
