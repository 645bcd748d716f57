// An interactive root installation as a new administrator meets it under tmux: the
// component dialog, the offer to install the kernel modules' build prerequisites with APT,
// the package progress, the status window of the wait for the agent-core service and the
// "Installation Completed" window, which "Exit" closes with exit status 0; on an 80 x 24
// terminal every window whole and inside the screen, and the uninstall wrapper on a smaller
// one refused before it changes anything.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/e2e_sandbox.h"
#include "support/sandbox.h"
#include "support/screen_boxes.h"
#include "support/temp_dir.h"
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
  // The running kernel's headers package is not installed: "Continue" has APT install it.
  ASSERT_TRUE(screen.WaitFor("required packages are not installed", 30000)) << screen.Capture();
  screen.SendKeys({"Enter"});
  // The test package set brings no agent-core service: while the enhanced-security step
  // waits for it, the screen says so.
  ASSERT_TRUE(screen.WaitFor("Please wait while connecting to the ostrel", 60000))
      << screen.Capture();
  EXPECT_NE(screen.Capture().find("service..."), std::string::npos) << screen.Capture();
  ASSERT_TRUE(screen.WaitFor("Installation Completed", 60000)) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Congratulations!"), std::string::npos) << screen.Capture();
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(30000), 0) << screen.Capture();
}

// The uninstall wrapper on the screen: the confirmation with the purge check box, which the
// operator clears to keep the configuration, then the removal's last message.
TEST(Interactive, TheUninstallConfirmationCanKeepTheConfiguration) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  test_support::E2eMachine machine;
  ASSERT_EQ(machine.Run("$P --auto --skip-registration --packages-bundle $C\n").status, 0);
  test_support::TmuxScreen screen(
      machine.CommandLine("/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall"), 100, 30);
  ASSERT_TRUE(screen.WaitFor("Are you sure that you want to continue?", 30000)) << screen.Capture();
  EXPECT_NE(screen.Capture().find("[*] Clean up all product traces"), std::string::npos)
      << screen.Capture();
  // The focus is on "Next >": back to the check box, clear it, then "Next >".
  screen.SendKeys({"BTab", "Space"});
  ASSERT_TRUE(screen.WaitFor("[ ] Clean up all product traces")) << screen.Capture();
  screen.SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("successfully removed", 60000)) << screen.Capture();
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(30000), 0) << screen.Capture();
  const test_support::SandboxResult after = machine.Run("ls /etc/Tolvane /usr/lib/Tolvane 2>&1\n");
  EXPECT_NE(after.out.find("Global.config"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("No such file or directory"), std::string::npos) << after.out;
}

// The windows of an install on a machine whose kernel has no build tree (the test machine's
// own kind), on the smallest screen the setup lays out for.
TEST(Interactive, EveryWindowOfAnInstallIsWholeOnAnEightyByTwentyFourScreen) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  test_support::E2eMachine machine;
  test_support::TmuxScreen screen(machine.CommandLine(
      "rm -f /lib/modules/$(uname -r)/build\n$P --skip-registration --packages-bundle $C"));
  ASSERT_TRUE(screen.WaitFor("Next >", 30000)) << screen.Capture();
  const std::string list = screen.Capture();
  EXPECT_TRUE(test_support::WholeBoxes(list, 80, 24));
  EXPECT_FALSE(test_support::HasScrollBar(list)) << "five components fit\n" << list;
  EXPECT_NE(list.find("Press F12 to see the detailed description"), std::string::npos) << list;
  screen.SendKeys({"F12"});
  ASSERT_TRUE(screen.WaitFor("a stand-in package")) << screen.Capture();
  EXPECT_TRUE(test_support::WholeBoxes(screen.Capture(), 80, 24));
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitForGone("a stand-in package")) << screen.Capture();
  screen.SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("required packages are not installed", 30000)) << screen.Capture();
  const std::string consent = screen.Capture();
  EXPECT_TRUE(test_support::WholeBoxes(consent, 80, 24));
  EXPECT_EQ(consent.find("Package progress"), std::string::npos) << consent;
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("For more information, see", 60000)) << screen.Capture();
  const std::string sources = screen.Capture();
  EXPECT_TRUE(test_support::WholeBoxes(sources, 80, 24));
  EXPECT_NE(sources.find("Failed to find directory"), std::string::npos) << sources;
  EXPECT_FALSE(test_support::HasScrollBar(sources)) << sources;
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("Installation Completed", 60000)) << screen.Capture();
  EXPECT_TRUE(test_support::WholeBoxes(screen.Capture(), 80, 24));
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(30000), 0) << screen.Capture();
}

// The files an earlier run left, with what they hold; the trace log, which every run appends
// to, aside.
std::map<std::string, std::string> MachineFiles(const test_support::E2eMachine& machine) {
  const std::string upper = test_support::SandboxUpper(machine.State());
  std::map<std::string, std::string> files;
  for (const std::string& path : test_support::WrittenInSandbox(upper)) {
    if (path == test_support::kTraceLog || path == "/tmp/err") continue;
    files[path] = test_support::ReadFileText(upper + path);
  }
  return files;
}

TEST(Interactive, TheUninstallWrapperRefusesASmallTerminalBeforeItChangesAnything) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  test_support::E2eMachine machine;
  ASSERT_EQ(machine.Run("$P --auto --skip-registration --packages-bundle $C\n").status, 0);
  const std::map<std::string, std::string> installed = MachineFiles(machine);
  test_support::TmuxScreen screen(
      machine.CommandLine("/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall 2>/tmp/err"), 60, 20);
  EXPECT_EQ(screen.WaitExit(30000), 1) << screen.Capture();
  EXPECT_EQ(test_support::ReadFileText(test_support::SandboxUpper(machine.State()) + "/tmp/err"),
            "The setup screen needs at least 80 columns and 24 rows; this terminal has 60 x 20. "
            "Enlarge it or run the setup with --auto.\n");
  EXPECT_TRUE(MachineFiles(machine) == installed) << "the uninstall changed the machine";
}

}  // namespace
