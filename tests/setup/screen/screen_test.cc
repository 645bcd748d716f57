// The text screen as a terminal shows it: the screen driver plays each scenario under tmux
// (80 x 24 unless a test says otherwise, LANG=C.UTF-8) and the tests read the screen,
// polling for what they expect; every window is drawn once, whole and inside the screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/screen_boxes.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

using test_support::TmuxScreen;

class TextScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  }
  static std::string Driver(const char* scenario) {
    return std::string(MV_SCREEN_DRIVER) + " " + scenario;
  }
};

// The row of the screen that holds `label`.
std::string RowWith(const std::string& screen, const std::string& label) {
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (row.find(label) != std::string::npos) return row;
  }
  return {};
}

// Its index, or -1.
int RowIndexWith(const std::string& screen, const std::string& label) {
  std::istringstream rows(screen);
  int index = 0;
  for (std::string row; std::getline(rows, row); ++index) {
    if (row.find(label) != std::string::npos) return index;
  }
  return -1;
}

using test_support::HasScrollBar;

void ExpectWholeBoxes(const std::string& screen) {
  EXPECT_TRUE(test_support::WholeBoxes(screen, 80, 24));
}

TEST_F(TextScreen, AStatusWindowWaitsForNoKey) {
  TmuxScreen screen(Driver("status"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Working on it"), std::string::npos) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Harbor Protection Agent Setup"), std::string::npos);
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, ThePercentWindowOnlyMovesForwardAndStopsAtAHundred) {
  TmuxScreen screen(Driver("percent"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find(" 30%"), std::string::npos)
      << screen.Capture();
  screen.SendKeys({"x"});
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
  EXPECT_NE(RowWith(screen.Capture(), "Progress status").find(" 75%"), std::string::npos)
      << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, AQuestionWithTheFlagFocusesItsSecondButtonAndIgnoresF12) {
  TmuxScreen screen(Driver("question"));
  ASSERT_TRUE(screen.WaitFor("Go on with the second?")) << screen.Capture();
  const std::string buttons = RowWith(screen.Capture(), "First");
  EXPECT_NE(buttons.find("Second"), std::string::npos) << screen.Capture();
  screen.SendKeys({"F12"});
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("ANSWER")) << screen.Capture();
  EXPECT_NE(screen.Capture().find("ANSWER second"), std::string::npos) << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// A text that fits on the screen is shown whole, without a scroll bar, and the keys that
// would scroll it change nothing.
TEST_F(TextScreen, ATenRowTextIsShownWholeWithoutAScrollBar) {
  TmuxScreen screen(Driver("textbox"));
  ASSERT_TRUE(screen.WaitFor("line 1")) << screen.Capture();
  const std::string first = screen.Capture();
  EXPECT_NE(first.find("line 10"), std::string::npos) << "ten rows shown\n" << first;
  EXPECT_FALSE(HasScrollBar(first)) << first;
  ExpectWholeBoxes(first);
  screen.SendKeys({"Tab", "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(screen.WaitFor("line 10")) << screen.Capture();
  EXPECT_NE(RowWith(screen.Capture(), "line 1 "), "") << "nothing scrolled\n" << screen.Capture();
  screen.SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// A text taller than the screen gets the rows that fit between the root text and the help
// line, with its scroll bar, and scrolls to its end.
TEST_F(TextScreen, ATextTallerThanTheScreenShowsItsScrollBarAndScrolls) {
  TmuxScreen screen(Driver("tall"));
  ASSERT_TRUE(screen.WaitFor("row 1")) << screen.Capture();
  const std::string first = screen.Capture();
  EXPECT_TRUE(HasScrollBar(first)) << first;
  EXPECT_EQ(first.find("row 40"), std::string::npos) << first;
  EXPECT_EQ(first.rfind("Harbor Protection Agent Setup", 0), 0u) << first;
  EXPECT_NE(first.find("<Tab>/<Shift+Tab> between elements"), std::string::npos) << first;
  ExpectWholeBoxes(first);
  for (int i = 0; i < 40; ++i) screen.SendKeys({"Down"});
  ASSERT_TRUE(screen.WaitFor("row 40")) << screen.Capture();
  EXPECT_EQ(RowWith(screen.Capture(), "row 1 "), "") << "scrolled on\n" << screen.Capture();
  ExpectWholeBoxes(screen.Capture());
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// The package tool's consent asked while the package progress window is up: the question
// alone on the screen, then the progress window again with what it shows now.
TEST_F(TextScreen, AQuestionOverTheProgressWindowIsDrawnAloneAndTheWindowComesBack) {
  TmuxScreen screen(Driver("consent"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  ExpectWholeBoxes(screen.Capture());
  screen.SendKeys({"x"});
  ASSERT_TRUE(screen.WaitFor("Continue")) << screen.Capture();
  const std::string question = screen.Capture();
  EXPECT_EQ(question.find("Package progress"), std::string::npos) << question;
  EXPECT_NE(question.find("required packages are not installed"), std::string::npos) << question;
  ExpectWholeBoxes(question);
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("ANSWER first")) << screen.Capture();
  const std::string after = screen.Capture();
  EXPECT_NE(RowWith(after, "Name:").find("pkg-a"), std::string::npos) << after;
  EXPECT_NE(RowWith(after, "Package progress").find(" 75%"), std::string::npos) << after;
  ExpectWholeBoxes(after);
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// The error of a machine without the kernel's build tree: its text from the first row of the
// window to its last line, without a scroll bar.
TEST_F(TextScreen, TheKernelSourcesErrorShowsItsWholeTextFromItsFirstRow) {
  TmuxScreen screen(Driver("kernelsources"));
  ASSERT_TRUE(screen.WaitFor("Failed to find directory")) << screen.Capture();
  const std::string shown = screen.Capture();
  ExpectWholeBoxes(shown);
  EXPECT_FALSE(HasScrollBar(shown)) << shown;
  EXPECT_NE(shown.find("For more information, see"), std::string::npos) << shown;
  EXPECT_NE(shown.find("https://kb.tolvane.example/kernel/sources."), std::string::npos) << shown;
  const std::vector<test_support::ScreenBox> boxes = test_support::Boxes(shown);
  ASSERT_FALSE(boxes.empty()) << shown;
  // The border, the window's margin, then the text.
  EXPECT_EQ(RowIndexWith(shown, "Failed to find directory"), boxes.front().top + 2) << shown;
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("DONE")) << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// Five components fit without a scroll bar; the description F12 opens stays inside the list's
// window, off its borders.
TEST_F(TextScreen, TheComponentListOfFiveHasNoScrollBarAndItsDescriptionStaysInside) {
  TmuxScreen screen(Driver("components"));
  ASSERT_TRUE(screen.WaitFor("Next >")) << screen.Capture();
  const std::string list = screen.Capture();
  EXPECT_FALSE(HasScrollBar(list)) << list;
  EXPECT_NE(list.find("Press F12 to see the detailed description"), std::string::npos) << list;
  ExpectWholeBoxes(list);
  screen.SendKeys({"F12"});
  ASSERT_TRUE(screen.WaitFor("a stand-in package")) << screen.Capture();
  const std::string popup = screen.Capture();
  ExpectWholeBoxes(popup);
  std::vector<test_support::ScreenBox> boxes = test_support::Boxes(popup);
  ASSERT_GE(boxes.size(), 2u) << popup;
  const test_support::ScreenBox parent = boxes[0];
  const test_support::ScreenBox child = boxes[1];
  EXPECT_GE(child.left, parent.left + 2) << popup;
  EXPECT_LE(child.right, parent.right - 2) << popup;
  EXPECT_GT(child.top, parent.top) << popup;
  EXPECT_LT(child.bottom, parent.bottom - 1) << popup;
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitForGone("a stand-in package")) << screen.Capture();
  EXPECT_NE(screen.Capture().find("[*] KeepAndMendAgent"), std::string::npos) << screen.Capture();
  ExpectWholeBoxes(screen.Capture());
  screen.SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("ANSWER first")) << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

// Below 80 x 24 the screen does not open: the size it needs and the one it has, exit 1.
TEST_F(TextScreen, ATerminalBelowEightyByTwentyFourIsRefusedBeforeTheScreenOpens) {
  test_support::TempDir dir;
  TmuxScreen screen(Driver("tall") + " 2>" + dir.File("err"), 60, 20);
  EXPECT_EQ(screen.WaitExit(), 1) << screen.Capture();
  EXPECT_EQ(test_support::ReadFileText(dir.File("err")),
            "The setup screen needs at least 80 columns and 24 rows; this terminal has 60 x 20. "
            "Enlarge it or run the setup with --auto.\n");
}

// A terminal made smaller during the run ends it at the next window with the same words,
// after the screen has closed.
TEST_F(TextScreen, ATerminalMadeSmallerDuringTheRunEndsItAtTheNextWindow) {
  test_support::TempDir dir;
  TmuxScreen screen(Driver("afterstep") + " 2>" + dir.File("err"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  screen.Resize(60, 20);
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 1) << screen.Capture();
  EXPECT_EQ(test_support::ReadFileText(dir.File("err")),
            "The setup screen needs at least 80 columns and 24 rows; this terminal has 60 x 20. "
            "Enlarge it or run the setup with --auto.\n");
  EXPECT_EQ(screen.Capture().find("After the first step."), std::string::npos);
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
  shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Overall progress").find(" 40%"), std::string::npos) << shown;
  EXPECT_NE(RowWith(shown, "Package progress").find("  0%"), std::string::npos) << shown;
  screen.SendKeys({"x"});
  ASSERT_TRUE(screen.WaitFor("STEP 3")) << screen.Capture();
  shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Package progress").find(" 50%"), std::string::npos) << shown;
  EXPECT_NE(RowWith(shown, "Overall progress").find(" 70%"), std::string::npos) << shown;
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

TEST_F(TextScreen, ATransactionWithoutSizesStaysAtZeroOverall) {
  TmuxScreen screen(Driver("sizeless"));
  ASSERT_TRUE(screen.WaitFor("STEP 1")) << screen.Capture();
  const std::string shown = screen.Capture();
  EXPECT_NE(RowWith(shown, "Package progress").find(" 50%"), std::string::npos) << shown;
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
  EXPECT_EQ(shown.rfind("Harbor Protection Agent Setup", 0), 0u) << shown;
  EXPECT_NE(RowWith(shown, "Warning").find("\u2524 Warning \u251c"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u2502 OK \u2502"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<Tab>/<Shift+Tab> between elements"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("sdn39(8,624)"), std::string::npos) << "the end is below\n" << shown;
  EXPECT_TRUE(HasScrollBar(shown)) << shown;
  ExpectWholeBoxes(shown);
  screen.SendKeys({"Tab"});
  for (int i = 0; i < 40; ++i) screen.SendKeys({"Down"});
  ASSERT_TRUE(screen.WaitFor("sdn39(8,624)")) << screen.Capture();
  screen.SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen.WaitFor("DONE")) << screen.Capture();
  screen.SendKeys({"x"});
  EXPECT_EQ(screen.WaitExit(), 0);
}

}  // namespace
