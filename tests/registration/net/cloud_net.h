// The fixture of the cloud clients' network tests: each case runs in a rerun of its binary
// inside the sandbox with a private network, where the fake cloud listens on 127.0.0.1:443
// with the test CA, and the registry is a private one. The parent case only starts it.
// The device-authorization server's answers are shared here too.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fake_cloud.h"
#include "support/sandbox.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace CloudNet {

class Cloud : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InSandboxChild()) GTEST_SKIP() << "runs inside the sandbox";
    cloud_ = std::make_unique<test_support::FakeCloud>(dir_.path());
  }

  test_support::TempDir dir_;
  test_support::ScopedRegistryRoot registry_;
  std::unique_ptr<test_support::FakeCloud> cloud_;
};

// The device-authorization server of the fake cloud below "/bc": its paths, its OpenID
// metadata (the device endpoint with the scheme given), a device authorization's reply, a
// pending token answer and a token.
inline constexpr const char* kMetadata = "/bc/.well-known/openid-configuration";
inline constexpr const char* kDevice = "/bc/device";
inline constexpr const char* kToken = "/bc/token";

inline std::string Metadata(const std::string& scheme = "https") {
  return R"({"issuer": "https://127.0.0.1/bc", "device_authorization_endpoint": ")" + scheme +
         R"(://127.0.0.1/bc/device", "token_endpoint": "https://127.0.0.1/bc/token"})";
}

// The complete verification URI is the plain one with the user code unless given.
inline std::string DeviceReply(const std::string& code, const std::string& user,
                               int expiresIn = 600, int interval = 5,
                               const std::string& complete = "") {
  const std::string full =
      complete.empty() ? "https://127.0.0.1/device?user_code=" + user : complete;
  return R"({"device_code": ")" + code + R"(", "user_code": ")" + user +
         R"(", "verification_uri": "https://127.0.0.1/device", "verification_uri_complete": ")" +
         full + R"(", "expires_in": )" + std::to_string(expiresIn) + R"(, "interval": )" +
         std::to_string(interval) + "}";
}

inline test_support::FakeAnswer Pending(const char* error = "authorization_pending") {
  return {400, std::string(R"({"error": ")") + error + "\"}"};
}

inline test_support::FakeAnswer Token(const std::string& token) {
  return {200, R"({"access_token": ")" + token + R"(", "token_type": "Bearer"})"};
}

// Runs the child case `filter` with a private network.
inline void RunNet(const std::string& filter) {
  test_support::SandboxOptions options;
  options.net = true;
  test_support::RunTestInSandbox(filter, options);
}

// The parent cases of a suite of child cases, one per child's name.
class ChildCase : public ::testing::TestWithParam<const char*> {};

inline std::string ChildName(const ::testing::TestParamInfo<const char*>& info) {
  return info.param;
}

}  // namespace CloudNet
