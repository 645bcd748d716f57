// The enhanced-security password dialog as an operator meets it under tmux: different
// entries, empty entries and a password the service finds too weak each show their message
// and keep the dialog; an accepted password is set and ends it; a stop signal ends it while
// a message waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

using test_support::TmuxScreen;

class PasswordScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  }
  // Types the two entries (Tab between them and to OK) and presses OK.
  static void Submit(const TmuxScreen& screen, const std::string& first,
                     const std::string& second) {
    if (!first.empty()) screen.SendKeys({"-l", first});
    screen.SendKeys({"Tab"});
    if (!second.empty()) screen.SendKeys({"-l", second});
    screen.SendKeys({"Tab", "Enter"});
  }
  test_support::TempDir dir_;
};

TEST_F(PasswordScreen, MessagesKeepTheDialogUntilAnAcceptedPasswordIsSet) {
  const std::string outcome = dir_.File("outcome");
  TmuxScreen screen(std::string(MV_PASSWORD_PROBE) + " " + outcome, 100, 40);
  ASSERT_TRUE(screen.WaitFor("Compliance mode")) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Confirm Password:"), std::string::npos) << screen.Capture();
  // The focus starts on OK: back to the first entry.
  screen.SendKeys({"BTab", "BTab"});
  Submit(screen, "one", "two");
  ASSERT_TRUE(screen.WaitFor("Password mismatched, Try again.")) << screen.Capture();
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("Compliance mode")) << screen.Capture();
  EXPECT_EQ(screen.Capture().find("one"), std::string::npos) << "the entries are hidden";
  // Clear both entries (the typed texts stay between rounds).
  screen.SendKeys({"BTab", "BTab", "C-u", "Tab", "C-u", "Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("Password is blank! Try again.")) << screen.Capture();
  screen.SendKeys({"Enter"});
  screen.SendKeys({"BTab", "BTab"});
  Submit(screen, "weak", "weak");
  ASSERT_TRUE(screen.WaitFor("Password isn't complex enough")) << screen.Capture();
  screen.SendKeys({"Enter"});
  screen.SendKeys({"BTab", "BTab", "C-u"});
  screen.SendKeys({"-l", "Correct-Horse-15x"});
  screen.SendKeys({"Tab", "C-u"});
  screen.SendKeys({"-l", "Correct-Horse-15x"});
  screen.SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen.WaitExit(), 0) << screen.Capture();
  EXPECT_EQ(test_support::ReadFileText(outcome), "result 1 set Correct-Horse-15x\n");
}

// A stop signal while a message waits for its key ends the step as stopped: the run is
// not left waiting for a key nobody may press.
TEST_F(PasswordScreen, AStopSignalWhileAMessageWaitsEndsTheStep) {
  const std::string outcome = dir_.File("outcome");
  TmuxScreen screen(std::string(MV_PASSWORD_PROBE) + " " + outcome, 100, 40);
  ASSERT_TRUE(screen.WaitFor("Compliance mode")) << screen.Capture();
  screen.SendKeys({"BTab", "BTab"});
  Submit(screen, "one", "two");
  ASSERT_TRUE(screen.WaitFor("Password mismatched, Try again.")) << screen.Capture();
  const int probe = std::atoi(test_support::ReadFileText(outcome + ".pid").c_str());
  ASSERT_GT(probe, 1);
  ASSERT_EQ(kill(probe, SIGTERM), 0);
  EXPECT_EQ(screen.WaitExit(5000), 0) << screen.Capture();
  EXPECT_EQ(test_support::ReadFileText(outcome), "stopped 15\n");
}

}  // namespace
