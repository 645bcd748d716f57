// An uninstallation where the product is not installed (nothing ever was, or a purge took
// it), in whole runs in the overlay sandbox: a short answer in words with the exit status
// of a failed uninstallation and no report line, unattended and on the screen, where it is
// a window that fits 80x24 shown before any question of the removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_sandbox.h"
#include "support/has_text.h"
#include "support/sandbox.h"
#include "support/tmux_screen.h"

namespace {

using test_support::E2eMachine;
using test_support::kBootstrapReport;
using test_support::kTraceLog;
using test_support::SandboxResult;

using test_support::Has;

struct NotInstalledCase {
  const char* name;
  bool installedAndPurged;
  const char* uninstall;
};

class NotInstalled : public ::testing::TestWithParam<NotInstalledCase> {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
};

TEST_P(NotInstalled, AnUninstallSaysSoInWords) {
  const NotInstalledCase& c = GetParam();
  E2eMachine machine;
  if (c.installedAndPurged) {
    ASSERT_EQ(machine.Run("$P --auto --skip-registration --packages-bundle $C\n").status, 0);
    ASSERT_EQ(
        machine.Run("/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall --auto --purge\n").status, 0);
  }
  const std::string reportBefore = machine.Run("true\n").File(kBootstrapReport);
  const SandboxResult run = machine.Run(std::string(c.uninstall) + "\n");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Has(run.err, "Harbor Protection Agent is not installed.\n")) << run.err;
  EXPECT_FALSE(Has(run.out + run.err, "Error 0x")) << run.out << run.err;
  EXPECT_FALSE(Has(run.out, "Please wait while uninstalling")) << run.out;
  EXPECT_EQ(run.File(kBootstrapReport), reportBefore) << "an uninstallation adds no report line";
  EXPECT_TRUE(Has(run.File(kTraceLog),
                  "Nothing to uninstall: the uninstall directory "
                  "/usr/lib/Tolvane/KeepAndMend/uninstall is missing (No such file or "
                  "directory)\n"))
      << run.File(kTraceLog);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotInstalled,
                         ::testing::Values(NotInstalledCase{"NothingEverInstalled", false,
                                                            "$P --auto --uninstall"},
                                           NotInstalledCase{"AfterAPurge", true, "$P --auto -u"}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(screen.substr(start, end - start));
  }
  if (start < screen.size()) rows.push_back(screen.substr(start));
  return rows;
}

// On the screen the answer is a window that fits 80x24 between the title and the help
// line, shown before any question of the removal.
TEST(NotInstalledOnScreen, TheAnswerFitsAndNothingIsAskedFirst) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  E2eMachine machine;
  test_support::TmuxScreen screen(machine.CommandLine("$P --uninstall"), 80, 24);
  ASSERT_TRUE(screen.WaitFor("Harbor Protection Agent is not installed.", 30000))
      << screen.Capture();
  const std::string shown = screen.Capture();
  EXPECT_FALSE(Has(shown, "Are you sure")) << shown;
  EXPECT_FALSE(Has(shown, "Error 0x")) << shown;
  const std::vector<std::string> rows = Rows(shown);
  ASSERT_GE(rows.size(), 24u) << shown;
  EXPECT_EQ(rows[0].rfind("Harbor Protection Agent Setup Powered by Tolvane Strata Engine", 0), 0u)
      << shown;
  EXPECT_TRUE(Has(rows[23], "<Tab>/<Shift+Tab> between elements")) << shown;
  int top = -1;
  int bottom = -1;
  for (int row = 0; row < 24; ++row) {
    if (Has(rows[row], "┤ Error ├")) top = row;
    const std::size_t start = rows[row].find_first_not_of(' ');
    if (top >= 0 && bottom < 0 && start != std::string::npos &&
        rows[row].compare(start, 3, "└") == 0) {
      bottom = row;
    }
  }
  EXPECT_GT(top, 0) << shown;
  EXPECT_GT(bottom, top) << shown;
  EXPECT_LT(bottom, 23) << shown;
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(30000), 1) << screen.Capture();
}

}  // namespace
