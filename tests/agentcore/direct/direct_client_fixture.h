// The fixture of the direct cloud client's tests: a fresh agent-core home, the library's
// settings and switches kept, the fake cloud on loopback, and helpers for registration
// options, copy-out operations and what a call throws.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "agentcore/direct/client_direct.h"
#include "agentcore/error/osk_exception.h"
#include "support/agent_home.h"
#include "support/fake_agent_cloud.h"
#include "support/osk_settings.h"
#include "support/temp_dir.h"

namespace DirectClientTest {

// What a call throws: code, status, message and what(); code 0 when it returns.
struct Thrown {
  std::uint32_t code = 0;
  std::int32_t status = 0;
  std::string message;
  std::string what;
};

inline Thrown ThrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const Osk::OskErrorException& e) {
    return {e.Code(), e.HttpStatus(), e.Message(), e.what()};
  }
  return {};
}

using CopyOut = void (Osk::ClientDirect::*)(char*, std::size_t, std::size_t*);

// The text a copy-out operation gives.
inline std::string Copied(Osk::ClientDirect& client, CopyOut operation) {
  char buffer[4096];
  std::size_t needed = 0;
  (client.*operation)(buffer, sizeof buffer, &needed);
  return buffer;
}

class DirectClient : public testing::Test {
 protected:
  DirectClient() { cloud_.Set("password", "pw-1"); }

  std::unique_ptr<Osk::ClientDirect> Make() { return std::make_unique<Osk::ClientDirect>(4); }

  // Options for the server; cloud unless `serverType` says otherwise.
  osk_register_info Options(const std::string& server, osk_server_type serverType = 0) {
    server_ = server;
    osk_register_info options{};
    options.server = server_.c_str();
    options.server_type = serverType;
    return options;
  }
  // A client registered at the fake cloud with user and password.
  std::unique_ptr<Osk::ClientDirect> Registered() {
    auto client = Make();
    client->RegisterUserCredentials("admin", "pw-1", "", Options(cloud_.Location()));
    return client;
  }
  Json::Value Last(const std::string& method, const std::string& path) const {
    const auto requests = cloud_.RequestsTo(method, path);
    return requests.empty() ? Json::Value() : requests.back();
  }
  static std::string Header(const Json::Value& request, const std::string& name) {
    return test_support::FakeRequestHeader(request, name);
  }

  test_support::ScopedOskSettings settings_;
  test_support::AgentHome home_;
  test_support::TempDir cloudDir_;
  test_support::FakeAgentCloud cloud_{cloudDir_.path()};
  std::string server_;
};

}  // namespace DirectClientTest
