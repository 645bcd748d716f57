// The registration on the main road: an unattended installation with a login and a
// password registers the agent through the registration tool the agent package ships,
// which finds the credentials in an owner-only options file and nowhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_sandbox.h"
#include "support/fake_enlister.h"
#include "support/sandbox.h"
#include "support/secret_check.h"

namespace {

constexpr const char* kLog = "/var/log/deepmirror-setup.log";
constexpr const char* kReport = "/var/log/TolvaneRemoteInstall/tolvinst2_bootstrap.out";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Registration, AnUnattendedInstallRegistersTheAgentWithLoginAndPassword) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  test_support::E2eMachine machine;
  const test_support::SandboxResult install = machine.Run(
      "$P --auto --zorat https://cloud.example --login admin@example.com "
      "--password SENTINEL-PW --packages-bundle $C\n");
  ASSERT_EQ(install.status, 0) << install.out << install.err << install.File(kLog);
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls(install.upper);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].argv.size(), 2u);
  EXPECT_EQ(calls[0].argv[0], "-f");
  // "SENTINEL-PW" in Base64.
  EXPECT_EQ(calls[0].options,
            "--raw\n-a\nhttps://cloud.example\n-o\nregister\n-s\nqovra\n-t\ncloud\n-u\n"
            "admin@example.com\n-b\n-p\nU0VOVElORUwtUFc=");
  EXPECT_EQ(calls[0].mode, "600");
  EXPECT_FALSE(install.Exists(calls[0].argv[1]));
  EXPECT_TRUE(Has(install.File(kReport), "[Result] Success [Code] 0 [Description] \n"))
      << install.File(kReport);
  const std::string log = install.File(kLog);
  EXPECT_TRUE(Has(log, "register_helper successful")) << log;
  EXPECT_TRUE(Has(log, "status=0xFFFFFFFF")) << log;
  EXPECT_FALSE(Has(log, "SENTINEL")) << log;
  EXPECT_FALSE(Has(log, "U0VOVElORUwtUFc=")) << log;
  EXPECT_FALSE(Has(install.out + install.err, "SENTINEL"));
  EXPECT_TRUE(test_support::HoldsNoSecret(log, {"SENTINEL-PW"}));
  EXPECT_TRUE(test_support::HoldsNoSecret(install.out + install.err, {"SENTINEL-PW"}));
  EXPECT_TRUE(Has(install.out, "Success\n")) << install.out;
}

}  // namespace
