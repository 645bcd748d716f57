// The registration on the main road: an unattended installation with a login and a
// password registers the agent through the registration tool the agent package ships,
// which finds the credentials in an owner-only options file and nowhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_sandbox.h"
#include "support/fake_enlister.h"
#include "support/has_text.h"
#include "support/sandbox.h"
#include "support/secret_check.h"

namespace {

using test_support::Has;
using test_support::kBootstrapReport;
using test_support::kTraceLog;

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(Registration, AnUnattendedInstallRegistersTheAgentWithLoginAndPassword) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  test_support::E2eMachine machine;
  const test_support::SandboxResult install =
      machine.Run(std::string(test_support::kRecordCalls) +
                  " $P --auto --zorat https://cloud.example --login admin@example.com "
                  "--password SENTINEL-PW --packages-bundle $C\n");
  ASSERT_EQ(install.status, 0) << install.out << install.err << install.File(kTraceLog);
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
  EXPECT_TRUE(Has(install.File(kBootstrapReport), "[Result] Success [Code] 0 [Description] \n"))
      << install.File(kBootstrapReport);
  const std::string log = install.File(kTraceLog);
  EXPECT_TRUE(Has(log, "register_helper successful")) << log;
  EXPECT_TRUE(Has(log, "status=0xFFFFFFFF")) << log;
  EXPECT_FALSE(Has(log, "SENTINEL")) << log;
  EXPECT_FALSE(Has(log, "U0VOVElORUwtUFc=")) << log;
  EXPECT_FALSE(Has(install.out + install.err, "SENTINEL"));
  EXPECT_TRUE(test_support::HoldsNoSecret(log, {"SENTINEL-PW"}));
  EXPECT_TRUE(test_support::HoldsNoSecret(install.out + install.err, {"SENTINEL-PW"}));
  EXPECT_TRUE(Has(install.out, "Success\n")) << install.out;
}

// Without the tests' variable the test package set's registration tool records nothing and
// fails every try, and the run shows the failed registration as a user of the set sees it:
// the tool's text on a line of its own after its 31 tries, the summary's problem and the
// instructions it names, exit status 0 and a report of success. The tries' ten-second waits
// are cut from outside the program (quick_retries.cc).
TEST(Registration, TheTestPackageSetsToolFailsAndTheRunShowsTheFailedRegistration) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  test_support::E2eMachine machine;
  const test_support::SandboxResult install = machine.Run(
      std::string("export LD_PRELOAD=") + MV_QUICK_RETRIES +
      " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\n"
      "$P --auto --zorat https://cloud.example --login x --password y --packages-bundle $C\n");
  EXPECT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_TRUE(Has(install.out,
                  "Registering the agent on the management server. This may take "
                  "several minutes." +
                      std::string(31, '.') +
                      "\nFailed to register the agent on the management server.\n" +
                      test_support::kNoRegistrationTool + "\n"))
      << install.out;
  EXPECT_TRUE(Has(install.out,
                  "The following problems occurred:\nFailed to register the installed agent on "
                  "the management server. Register the agent manually later."))
      << install.out;
  EXPECT_FALSE(Has(install.out, "Success\n")) << install.out;
  // The instructions the summary names come with the agent package.
  const std::string howto = "/usr/lib/Tolvane/KeepAndMend/HOWTO.INSTALL";
  EXPECT_TRUE(Has(install.out, "See '" + howto + "' for further instructions.")) << install.out;
  EXPECT_TRUE(Has(install.File(howto), "test package set")) << install.File(howto);
  EXPECT_EQ(machine.Run("rpm -qf --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n' " + howto).out,
            "KeepAndMendAgent\n");
  EXPECT_TRUE(Has(install.File(kBootstrapReport), "[Result] Success [Code] 0 [Description] \n"))
      << install.File(kBootstrapReport);
  const std::string log = install.File(kTraceLog);
  std::size_t tries = 0;
  for (std::size_t at =
           log.find(std::string(":ret: 1\n Output ") + test_support::kNoRegistrationTool);
       at != std::string::npos; at = log.find(":ret: 1\n Output ", at + 1)) {
    ++tries;
  }
  EXPECT_EQ(tries, 31u) << log;
  EXPECT_TRUE(Has(log, "register_helper failed")) << log;
  EXPECT_EQ(install.File("/mvtest/quick-retries"), Repeated("10 s\n", 31));
  // The tool recorded nothing: /mvtest holds the machine's fakes and the cut waits only.
  EXPECT_TRUE(test_support::EnlisterCalls(install.upper).empty());
  for (const auto& entry : std::filesystem::directory_iterator(install.UpperPath("/mvtest"))) {
    EXPECT_TRUE(std::set<std::string>({"bin", "calls", "crontab", "quick-retries"})
                    .count(entry.path().filename().string()))
        << entry.path();
  }
}

}  // namespace
