// The text screen as a terminal shows it: the screen driver plays each scenario under tmux
// (80 x 24, LANG=C.UTF-8) and the tests read the screen, polling for what they expect.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/tmux_screen.h"

namespace {

using test_support::TmuxScreen;

// Every test starts the driver with a scenario name, waits for a marker text, reads the screen and
// sends a key to let the scenario go on. An exit status of 0 at the end shows that the driver
// finished normally.
class TextScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in `SetUp` also keeps the test body from running, so no test reaches tmux on a
    // machine without it.
    if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  }
  static std::string Driver(const char* scenario) {
    return std::string(MV_SCREEN_DRIVER) + " " + scenario;
  }
};

// The row of the screen that holds `label`.
std::string RowWith(const std::string& screen, const std::string& label) {
  // Rows are searched from the top and the first match wins.
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (row.find(label) != std::string::npos) return row;
  }
  // An empty row makes a later search in it fail, so a missing label shows up as a failed check.
  // It also serves as the sign that a text is gone.
  return {};
}

TEST_F(TextScreen, AStatusWindowWaitsForNoKey) {
  TmuxScreen screen(Driver("status"));
  // The marker is waited for before the screen is read, as a capture made earlier could show a
  // half-drawn window.
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Working on it"), std::string::npos) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Harbor Protection Agent Setup"), std::string::npos);
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, ThePercentWindowOnlyMovesForwardAndStopsAtAHundred) {
  TmuxScreen screen(Driver("percent"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  // The blank before the number is part of the match, so that 130% would not pass for 30%.
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find(" 30%"), std::string::npos)
      << screen.Capture();
  screen.SendKeys({"x"});
  // Waiting for the next marker makes sure the lower value has been handled; otherwise the old 30%
  // could be read too early and prove nothing.
  ASSERT_TRUE(screen.WaitFor("STEP 2")) << screen.Capture();
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find(" 30%"), std::string::npos)
      << "20 after 30 changes nothing\n"
      << screen.Capture();
  screen.SendKeys({"x"});
  ASSERT_TRUE(screen.WaitFor("STEP 3")) << screen.Capture();
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find("100%"), std::string::npos)
      << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, UpgradeToolProgressMovesItsWindowAndAReportWithoutTotalMovesNothing) {
  TmuxScreen screen(Driver("upgrade"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find(" 75%"), std::string::npos)
      << screen.Capture();
  screen.SendKeys({"x"});
  ASSERT_TRUE(screen.WaitFor("STEP 2")) << screen.Capture();
  // The same value as before is the point: the second report must neither clear the window nor
  // move it.
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find(" 75%"), std::string::npos)
      << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, AQuestionWithTheFlagFocusesItsSecondButtonAndIgnoresF12) {
  TmuxScreen screen(Driver("question"));
  ASSERT_TRUE(screen.WaitFor("Go on with the second?")) << screen.Capture();
  // Finding the second label in the first one's row shows that the buttons stand side by side.
  const std::string buttons = RowWith(screen.Capture(), "First");
  EXPECT_NE(buttons.find("Second"), std::string::npos) << screen.Capture();
  // F12 is sent before Enter, so if it closed the question, the answer would not come from the
  // focused button.
  screen.SendKeys({"F12"});
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("ANSWER")) << screen.Capture();
  EXPECT_NE(screen.Capture().find("ANSWER second"), std::string::npos) << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, ATenRowTextGetsASixRowBoxThatScrolls) {
  TmuxScreen screen(Driver("textbox"));
  ASSERT_TRUE(screen.WaitFor("line 1")) << screen.Capture();
  const std::string first = screen.Capture();
  EXPECT_NE(first.find("line 6"), std::string::npos) << first;
  EXPECT_EQ(first.find("line 7"), std::string::npos) << "six rows shown\n" << first;
  screen.SendKeys({"Tab", "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(screen.WaitFor("line 10")) << screen.Capture();
  EXPECT_EQ(RowWith(screen.Capture(), "line 4 "), "") << "scrolled on\n" << screen.Capture();
  // The next Tab reaches the button, and Enter closes the window.
  screen.SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, TheProgressWindowAddsUpThePackagesAndTheirProgress) {
  TmuxScreen screen(Driver("progress"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  std::string shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Overall progress").find(" 10%"), std::string::npos) << shown;
  EXPECT_NE(RowWith(shown, "Name:").find("pkg-b"), std::string::npos) << shown;
  EXPECT_NE(RowWith(shown, "Size:").find("300"), std::string::npos) << shown;
  screen.SendKeys({"x"});
  ASSERT_TRUE(screen.WaitFor("STEP 2")) << screen.Capture();
  // `shown` is a copy of the screen and has to be taken again after each step.
  shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Overall progress").find(" 40%"), std::string::npos) << shown;
  // Two blanks before the zero keep 10% or 100% from matching.
  EXPECT_NE(RowWith(shown, "Package progress").find("  0%"), std::string::npos) << shown;
  screen.SendKeys({"x"});
  ASSERT_TRUE(screen.WaitFor("STEP 3")) << screen.Capture();
  shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Package progress").find(" 50%"), std::string::npos) << shown;
  // Half a package raised the total from 40% to 70%, so progress inside a package counts, not just
  // finished packages.
  EXPECT_NE(RowWith(shown, "Overall progress").find(" 70%"), std::string::npos) << shown;
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, ATransactionWithoutSizesStaysAtZeroOverall) {
  TmuxScreen screen(Driver("sizeless"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  const std::string shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Package progress").find(" 50%"), std::string::npos) << shown;
  // With a total size of 0 there is nothing to divide by; the overall bar stays at zero while the
  // package's own bar still moves.
  EXPECT_NE(RowWith(shown, "Overall progress").find("  0%"), std::string::npos) << shown;
  EXPECT_NE(RowWith(shown, "Size:").find("0"), std::string::npos) << shown;
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// A warning taller than the screen stays on it, between the root text and the help line,
// with its title and its one button, and scrolls to its end.
TEST_F(TextScreen, ATallSystemWarningScrollsInAScreenWideBox) {
  TmuxScreen screen(Driver("warnings"));
  ASSERT_TRUE(screen.WaitFor("The following issues have been detected")) << screen.Capture();
  const std::string shown = screen.Capture();
  // A match at position 0 means the root text still begins the top row and the tall window has not
  // covered it.
  EXPECT_EQ(shown.rfind("Harbor Protection Agent Setup", 0), 0u) << shown;
  // The characters around the title are the ends of the frame's top line, so this row is the upper
  // border of the box.
  EXPECT_NE(RowWith(shown, "Warning").find("\u2524 Warning \u251c"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u2502 OK \u2502"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<Tab>/<Shift+Tab> between elements"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("sdn39(8,624)"), std::string::npos) << "the end is below\n" << shown;
  screen.SendKeys({"Tab"});
  // Each key moves the text a little; forty of them are enough to reach the last entry from the
  // top.
  for (int i = 0; i < 40; ++i) screen.SendKeys({"Down"});
  ASSERT_TRUE(screen.WaitFor("sdn39(8,624)")) << screen.Capture();
  // Tab leaves the text for the button and Enter presses it; the driver shows `DONE` once the
  // warning has closed.
  screen.SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("DONE")) << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

}  // namespace
