// The component dialog as an operator meets it: the installer object over the test bundle
// runs the dialog in an 80 x 24 terminal under tmux, as root inside the overlay sandbox on a
// machine with nothing installed. The tests press keys, read the screen, and read what the
// probe wrote once the screen had closed: the return code and the main transaction's lists.
#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/linux/shell_quote.h"
#include "support/sandbox.h"
#include "support/screen_boxes.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

using test_support::TmuxScreen;

constexpr const char* kResult = "/mvtest/result";

std::string RootHome() {
  const passwd* root = getpwuid(0);
  return root != nullptr && root->pw_dir != nullptr ? root->pw_dir : "/root";
}

// The row of the screen that holds `label`, "" when none does.
std::string RowWith(const std::string& screen, const std::string& label) {
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (row.find(label) != std::string::npos) return row;
  }
  return {};
}

// The mark of the box labelled `label` ('*' or ' '), '?' when no row shows it.
char Mark(const std::string& screen, const std::string& label) {
  const std::string row = RowWith(screen, label);
  const std::size_t at = row.find("] " + label);
  return at == std::string::npos || at < 2 ? '?' : row[at - 1];
}

// The column of the box labelled `label`, -1 when no row shows it.
int Column(const std::string& screen, const std::string& label) {
  const std::string row = RowWith(screen, label);
  const std::size_t at = row.find("] " + label);
  return at == std::string::npos || at < 2 ? -1 : static_cast<int>(at - 2);
}

class ComponentDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
    if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  }

  // The probe in a terminal over the test bundle; `installXml` (when not empty) stands for
  // install.xml.
  std::unique_ptr<TmuxScreen> Start(const std::string& installXml = "") {
    const std::string upper = test_support::SandboxUpper(state_.path());
    test_support::WriteFileText(upper + "/mvtest/install.xml", installXml);
    std::string script = "set -eu\ncd " + ShellQuote(MV_TEST_BUNDLE) +
                         " && zip -q -0 /tmp/bundle.zip *.rpm\nexec " +
                         ShellQuote(MV_COMPONENT_PROBE) + " /tmp/bundle.zip " + kResult;
    if (!installXml.empty()) script += " /mvtest/install.xml";
    std::string line;
    for (const std::string& arg :
         test_support::SandboxCommand(state_.path(), {"/bin/bash", "-c", script}, Options())) {
      line += (line.empty() ? "" : " ") + ShellQuote(arg);
    }
    return std::make_unique<TmuxScreen>(line);
  }
  // What the probe wrote after the dialog.
  std::string Result() const {
    return test_support::ReadFileText(test_support::SandboxUpper(state_.path()) + kResult);
  }

 private:
  // The host's installed products, rpm databases, logs and the Oracle marker stay out, so
  // that the machine looks fresh whatever the host holds.
  static test_support::SandboxOptions Options() {
    test_support::SandboxOptions options;
    options.hidden = test_support::SetupProgramStatePaths();
    for (const char* path : {"/var/lib/Tolvane", "/var/log/mvtest-engine.log", "/etc/oratab"}) {
      options.hidden.push_back(path);
    }
    options.hidden.push_back(RootHome() + "/.rpmdb");
    if (const char* home = std::getenv("HOME")) {
      options.hidden.push_back(std::string(home) + "/.rpmdb");
    }
    return options;
  }

  test_support::TempDir state_;
};

// The shipped features on a fresh machine: the plug-ins hang below the agent, which alone
// starts checked; a plug-in pulls the agent along, clearing the agent clears the plug-ins,
// and "Next >" adds the checked sets.
TEST_F(ComponentDialog, PluginsBelowTheAgentPullItAlong) {
  auto screen = Start();
  ASSERT_TRUE(screen->WaitFor("] OraclePlugin")) << screen->Capture();
  std::string shown = screen->Capture();
  EXPECT_NE(RowWith(shown, "Component Selection").find("\u2524 Component Selection \u251c"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Select the components that you want to install."), std::string::npos);
  EXPECT_NE(shown.find("Press F12 to see the detailed description of a component."),
            std::string::npos);
  const int agent = Column(shown, "KeepAndMendAgent (test package set)");
  ASSERT_GT(agent, 0) << shown;
  for (const char* plugin : {"PcsPlugin", "ProxmoxPlugin", "MySQLPlugin", "OraclePlugin"}) {
    EXPECT_EQ(Column(shown, std::string(plugin) + " (test package set)"), agent + 4)
        << plugin << "\n"
        << shown;
    EXPECT_EQ(Mark(shown, plugin), ' ') << plugin << "\n" << shown;
  }
  EXPECT_EQ(Mark(shown, "KeepAndMendAgent"), '*') << shown;
  EXPECT_NE(RowWith(shown, "Next >").find("Cancel"), std::string::npos) << shown;

  // The focus starts on the agent.
  screen->SendKeys({"Space"});
  ASSERT_TRUE(screen->WaitFor("[ ] KeepAndMendAgent")) << screen->Capture();
  screen->SendKeys({"Down", "Space"});
  ASSERT_TRUE(screen->WaitFor("[*] PcsPlugin")) << screen->Capture();
  EXPECT_EQ(Mark(screen->Capture(), "KeepAndMendAgent"), '*') << screen->Capture();
  screen->SendKeys({"Down", "Down", "Space"});
  ASSERT_TRUE(screen->WaitFor("[*] MySQLPlugin")) << screen->Capture();
  screen->SendKeys({"Up", "Up", "Up", "Space"});
  ASSERT_TRUE(screen->WaitFor("[ ] KeepAndMendAgent")) << screen->Capture();
  shown = screen->Capture();
  EXPECT_EQ(Mark(shown, "PcsPlugin"), ' ') << "clearing the agent clears the plug-ins\n" << shown;
  EXPECT_EQ(Mark(shown, "MySQLPlugin"), ' ') << shown;

  screen->SendKeys({"Down", "Down", "Down", "Down", "Space"});
  ASSERT_TRUE(screen->WaitFor("[*] OraclePlugin")) << screen->Capture();
  screen->SendKeys({"Up", "Up", "Space"});
  ASSERT_TRUE(screen->WaitFor("[*] ProxmoxPlugin")) << screen->Capture();
  screen->SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(), 0);
  EXPECT_EQ(Result(), "result 0\ninstall KeepAndMendAgent ProxmoxPlugin OraclePlugin\nremove\n");
}

// "Next >" with every box cleared says so and keeps the dialog; "Cancel" then returns 1 with
// nothing added.
TEST_F(ComponentDialog, NextWithNothingCheckedAsksAgainAndCancelReturnsOne) {
  auto screen = Start();
  ASSERT_TRUE(screen->WaitFor("[*] KeepAndMendAgent")) << screen->Capture();
  screen->SendKeys({"Space"});
  ASSERT_TRUE(screen->WaitFor("[ ] KeepAndMendAgent")) << screen->Capture();
  screen->SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(screen->WaitFor("Select the components from the list.")) << screen->Capture();
  std::string shown = screen->Capture();
  EXPECT_NE(RowWith(shown, "Message").find("\u2524 Message \u251c"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u2502 OK \u2502"), std::string::npos) << shown;
  EXPECT_TRUE(test_support::WholeBoxes(shown, 80, 24));
  screen->SendKeys({"Enter"});
  ASSERT_TRUE(screen->WaitForGone("Select the components from the list.")) << screen->Capture();
  shown = screen->Capture();
  EXPECT_NE(shown.find("Press F12"), std::string::npos) << shown;
  EXPECT_EQ(Mark(shown, "KeepAndMendAgent"), ' ') << shown;
  // The focus is back on "Next >".
  screen->SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(), 0);
  EXPECT_EQ(Result(), "result 1\ninstall\nremove\n");
}

// F12 and F1 show the description of the box with the focus, titled with its title; the
// dialog goes on after "OK".
TEST_F(ComponentDialog, F12AndF1ShowTheDescriptionOfTheFocusedBox) {
  auto screen = Start();
  ASSERT_TRUE(screen->WaitFor("[*] KeepAndMendAgent")) << screen->Capture();
  const struct {
    const char* key;
    const char* move;
    const char* title;
    const char* description;
  } rows[] = {
      {"F12", "Down", "\u2524 PcsPlugin (test package set) \u251c",
       "PcsPlugin 26.11.43601-1: a stand-in package"},
      {"F1", "Down", "\u2524 ProxmoxPlugin (test package set) \u251c",
       "ProxmoxPlugin 26.11.43601-1: a stand-in package"},
      {"F12", "Up", "\u2524 PcsPlugin (test package set) \u251c",
       "PcsPlugin 26.11.43601-1: a stand-in package"},
  };
  for (const auto& row : rows) {
    screen->SendKeys({row.move, row.key});
    ASSERT_TRUE(screen->WaitFor(row.title)) << row.key << "\n" << screen->Capture();
    EXPECT_NE(screen->Capture().find(row.description), std::string::npos) << row.key << "\n"
                                                                          << screen->Capture();
    EXPECT_TRUE(test_support::WholeBoxes(screen->Capture(), 80, 24)) << row.key;
    screen->SendKeys({"Enter"});
    ASSERT_TRUE(screen->WaitForGone(row.description)) << screen->Capture();
    EXPECT_NE(screen->Capture().find("Press F12"), std::string::npos) << screen->Capture();
  }
  // The marks are as they were.
  const std::string shown = screen->Capture();
  EXPECT_EQ(Mark(shown, "KeepAndMendAgent"), '*') << shown;
  EXPECT_EQ(Mark(shown, "PcsPlugin"), ' ') << shown;
  screen->SendKeys({"Tab", "Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(), 0);
  EXPECT_EQ(Result(), "result 1\ninstall\nremove\n");
}

// Features of the test's own: titles from "display", a tree three levels deep from trimmed
// requirements, a level of 150 never marked, seven rows in the five-row list, which scrolls.
// "Next >" adds the checked sets in the order shown.
TEST_F(ComponentDialog, ADeeperTreeScrollsAndNextAddsInTheOrderShown) {
  auto screen = Start(
      "<msidb>\n"
      "<feature_def name=\"KeepAndMendAgent\" display=\"Protection agent\" level=\"150\" "
      "requires=\"fsguard\"/>\n"
      "<feature_def name=\"PcsPlugin\" requires=\" KeepAndMendAgent \"/>\n"
      "<feature_def name=\"OraclePlugin\" display=\"Oracle, below Virtuozzo\" "
      "requires=\"KeepAndMendAgent , PcsPlugin ,Bogus\"/>\n"
      "<feature_def name=\"MySQLPlugin\" requires=\"KeepAndMendAgent\"/>\n"
      "<feature_def name=\"ProxmoxPlugin\" requires=\"KeepAndMendAgent\"/>\n"
      "<feature_def name=\"fsguard\" display=\"File protection\"/>\n"
      "<feature_def name=\"dkms\" display=\"Module builder\" requires=\"fsguard\"/>\n"
      "<feature_def name=\"blkshot26_modules\" basefeature=\"1\"/>\n"
      "</msidb>\n");
  ASSERT_TRUE(screen->WaitFor("] MySQLPlugin")) << screen->Capture();
  std::string shown = screen->Capture();
  const int root = Column(shown, "File protection");
  ASSERT_GT(root, 0) << shown;
  EXPECT_EQ(Column(shown, "Protection agent"), root + 4) << shown;
  EXPECT_EQ(Column(shown, "PcsPlugin (test package set)"), root + 8) << shown;
  EXPECT_EQ(Column(shown, "Oracle, below Virtuozzo"), root + 12) << shown;
  EXPECT_EQ(Column(shown, "MySQLPlugin (test package set)"), root + 8) << shown;
  EXPECT_EQ(Mark(shown, "File protection"), '*') << shown;
  EXPECT_EQ(Mark(shown, "Protection agent"), ' ') << "level 150\n" << shown;
  EXPECT_EQ(RowWith(shown, "ProxmoxPlugin"), "") << "the sixth row is below\n" << shown;
  EXPECT_EQ(RowWith(shown, "blkshot26_modules"), "") << "a base feature\n" << shown;

  // The Oracle plug-in pulls the agent along.
  screen->SendKeys({"Down", "Down", "Down", "Space"});
  ASSERT_TRUE(screen->WaitFor("[*] Oracle, below Virtuozzo")) << screen->Capture();
  EXPECT_EQ(Mark(screen->Capture(), "Protection agent"), '*') << screen->Capture();
  screen->SendKeys({"Down", "Down", "Down"});
  ASSERT_TRUE(screen->WaitFor("] Module builder")) << screen->Capture();
  shown = screen->Capture();
  EXPECT_EQ(Column(shown, "Module builder"), root + 4) << shown;
  EXPECT_EQ(Column(shown, "ProxmoxPlugin (test package set)"), root + 8) << shown;
  EXPECT_EQ(Mark(shown, "Module builder"), '*') << shown;
  EXPECT_EQ(RowWith(shown, "File protection"), "") << "scrolled on\n" << shown;
  screen->SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(), 0);
  EXPECT_EQ(Result(), "result 0\ninstall fsguard KeepAndMendAgent OraclePlugin dkms\nremove\n");
}

// A title wider than the list is cut at the list's edge, between characters, so that the
// window stays on the screen, whole, with both buttons.
TEST_F(ComponentDialog, ATitleWiderThanTheListIsCutAtItsEdge) {
  std::string wide;
  for (int i = 0; i < 90; ++i) wide += "\u00e9";
  auto screen = Start("<msidb><feature_def name=\"KeepAndMendAgent\" display=\"Agent " + wide +
                      "\"/><feature_def name=\"PcsPlugin\" requires=\"KeepAndMendAgent\"/>"
                      "</msidb>");
  ASSERT_TRUE(screen->WaitFor("] PcsPlugin")) << screen->Capture();
  const std::string shown = screen->Capture();
  // The 75 columns a window's grid has at 80 for the box: "[*] ", then 71 of the title, and
  // no scroll bar for two rows.
  const std::string cut = "[*] Agent " + wide.substr(0, 65 * 2) + " \u2502";
  EXPECT_NE(RowWith(shown, "] Agent").find(cut), std::string::npos) << shown;
  EXPECT_TRUE(test_support::WholeBoxes(shown, 80, 24));
  EXPECT_NE(shown.find("\u2502 Next > \u2502   \u2502 Cancel \u2502"), std::string::npos) << shown;
  screen->SendKeys({"Tab", "Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(), 0);
  EXPECT_EQ(Result(), "result 1\ninstall\nremove\n");
}

}  // namespace
