// An interactive root installation as a new administrator meets it under tmux: the
// component dialog, the package progress and the "Installation Completed" window, which
// "Exit" closes with exit status 0.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_sandbox.h"
#include "support/sandbox.h"
#include "support/tmux_screen.h"

namespace {

TEST(Interactive, TheComponentDialogLeadsToInstallationCompleted) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  test_support::E2eMachine machine;
  test_support::TmuxScreen screen(
      machine.CommandLine("$P --skip-registration --packages-bundle $C"), 100, 30);
  ASSERT_TRUE(screen.WaitFor("Harbor Protection Agent", 30000)) << screen.Capture();
  ASSERT_TRUE(screen.WaitFor("Next >", 30000)) << screen.Capture();
  const std::string dialog = screen.Capture();
  EXPECT_NE(dialog.find("[*] KeepAndMendAgent"), std::string::npos) << dialog;
  // The agent is marked; from the list to "Next >".
  screen.SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("Installation Completed", 60000)) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Congratulations!"), std::string::npos) << screen.Capture();
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(30000), 0) << screen.Capture();
}

}  // namespace
