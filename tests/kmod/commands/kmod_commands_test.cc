// The shared runners, the error box, the search path and the Secure Boot outcome.
#include "kmod/commands/kmod_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/error/error.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/kmod_test_util.h"
#include "support/recording_runner.h"

namespace {

using KmodTest::Has;
using test_support::RecordingRunner;

class KmodCommands : public KmodTest::Machine {};

TEST_F(KmodCommands, TheLoggedRunnerLogsPurposeCommandStatusAndOutput) {
  struct Case {
    int status;
    const char* output;
  } const cases[] = {{0, "fine\n"}, {3, "three\n"}, {-1, ""}};
  for (const Case& c : cases) {
    RecordingRunner runner;
    runner.Answer("modprobe -n 'x' 2>&1", c.status, c.output);
    EXPECT_EQ(RunLoggedCommand("modprobe -n 'x' 2>&1", "Check for x module."), c.status);
    ASSERT_EQ(runner.Calls().size(), 1u);
    EXPECT_TRUE(runner.Calls()[0].captured);
    EXPECT_TRUE(
        Has(log_.Text(), ":Check for x module.\nTry to run command: modprobe -n 'x' 2>&1\n"));
    EXPECT_TRUE(Has(log_.Text(), ":Ret: " + std::to_string(c.status) + "\nOutput: " + c.output));
  }
}

TEST_F(KmodCommands, LaunchedOutputComesInLinesCutAtTheLimit) {
  RecordingRunner runner;
  runner.Answer("rpm -qR 'p'", 0, "first\n" + std::string(300, 'x') + "\nlast");
  std::unique_ptr<CommandOutput> output = LaunchCommand("rpm -qR 'p'");
  ASSERT_NE(output, nullptr);
  std::vector<std::string> lines;
  for (std::string line; output->ReadLine(line, 256);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first\n", std::string(255, 'x'),
                                             std::string(45, 'x') + "\n", "last"}));
  EXPECT_EQ(output->Close(), 0);
  EXPECT_TRUE(Has(log_.Text(), ":Launching 'rpm -qR 'p''.\n"));
}

TEST_F(KmodCommands, AnErrorIsLoggedWithItsChainAndShownWithItsMessage) {
  Common::Error error(0x2E40003, "Cannot sign the x kernel module", MV_ERROR_SITE("Test"));
  testing::internal::CaptureStdout();
  ShowKernelModuleError(error);
  const std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(shown, "Cannot sign the x kernel module\n")) << shown;
  EXPECT_TRUE(Has(log_.Text(), ":Error:\n")) << log_.Text();
  EXPECT_TRUE(Has(log_.Text(), "Cannot sign the x kernel module"));
}

TEST_F(KmodCommands, TheSbinDirectoriesAreAppendedOnEveryCall) {
  test_support::ScopedEnv path("PATH", "/usr/bin");
  set_sbin_path();
  set_sbin_path();
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/sbin:/usr/sbin:/sbin:/usr/sbin");
  EXPECT_TRUE(Has(log_.Text(), ":Before set_sbin_path:Trace PATH, PATH=/usr/bin\n"));
  EXPECT_TRUE(Has(log_.Text(), ":After set_sbin_path:Trace PATH, PATH=/usr/bin:/sbin:/usr/sbin\n"));
}

TEST_F(KmodCommands, WithoutPathTheSystemDirectoriesAreTheWholePath) {
  set_sbin_path();
  EXPECT_STREQ(std::getenv("PATH"), "/sbin:/usr/sbin:/bin:/usr/bin");
  EXPECT_TRUE(Has(log_.Text(), ":Before set_sbin_path:Trace PATH, PATH=EMPTY\n"));
}

TEST_F(KmodCommands, ALongPathIsCutSoThatTheAssignmentHolds1023Characters) {
  test_support::ScopedEnv path("PATH", "/" + std::string(1100, 'p'));
  set_sbin_path();
  EXPECT_EQ(std::string(std::getenv("PATH")), "/" + std::string(1017, 'p'));
}

TEST_F(KmodCommands, TheSecureBootOutcomeStartsOffAndKeepsWhatIsStored) {
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
  SetSecureBootStatus(SecureBootStatus::RebootChosen);
  EXPECT_EQ(static_cast<int>(GetSecureBootStatus()), 10);
  SetSecureBootStatus(SecureBootStatus::SecureBootOff);
}

}  // namespace
