// The setup program's runs of the upgrade tool: what is shown and logged, the command line
// built without a run, and the notification sink's log lines and progress.
#include "setup/upgrade/upgrade_runs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "setup/upgrade/upgrade_fakes.h"
#include "support/captured_log.h"
#include "support/has_text.h"

namespace {

using setup_test::Utf8;
using Lines = std::vector<std::string>;

using test_support::Has;

// Each test gets its own fake tool setup and its own log capture, because GoogleTest builds a new
// fixture object per test. A test installs a shell script as the tool with `tools_`, runs the
// code, then reads what reached the log from `log_`.
class UpgradeRuns : public ::testing::Test {
 protected:
  setup_test::FakeTools tools_;
  test_support::CapturedLog log_;
};

TEST_F(UpgradeRuns, AnAfterStartRunWithoutTheScreen) {
  // The script saves its arguments, one per line, in a file `args` beside itself, then prints two
  // reports as JSON lines: one carrying progress 3 of 4, one carrying completion status 0. The
  // saved file is how the test sees the real command line.
  tools_.Tool(
      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
      "echo '{\"CtrlType\":3,\"Action\":\"a\",\"Workflow\":\"w\",\"ProgressCurrent\":3,"
      "\"ProgressTotal\":4}'\necho '{\"CtrlType\":1,\"CompletionStatus\":0}'");
  // The capture has to start before the run and be ended by `GetCapturedStdout`, since GoogleTest
  // allows one stdout capture at a time.
  testing::internal::CaptureStdout();
  const Common::Error result = ExecuteUpgradeTool("qovra", "25.1.2", true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Upgrading services stage after-start...\n");
  // The error converts to true when it holds a failure, so false here means the run succeeded.
  EXPECT_FALSE(result);
  // The `true` passed above turns into `--stage=after-start`, placed between the workflow and the
  // previous version.
  EXPECT_EQ(test_support::ReadFileText(tools_.File("args")),
            "--workflow=qovra\n--stage=after-start\n--previous-version=25.1.2\n");
  const std::string text = log_.Text();
  EXPECT_TRUE(Has(text,
                  ":Executing upgrade tool, workflow <qovra>, previous product version "
                  "<25.1.2> stage <StageAfterStart>\n"));
  EXPECT_TRUE(Has(text, ":Action completion reported\n"));
  EXPECT_FALSE(Has(text, "Error:"));
  EXPECT_TRUE(Has(text, ":Upgrade actions successfully executed StageAfterStart\n"));
}

TEST_F(UpgradeRuns, AToolThatNeverReportsCompletionFails) {
  // The script ends with exit code 0 but prints no report. A clean exit is not enough: without a
  // completion report the run counts as failed.
  tools_.Tool("exit 0");
  testing::internal::CaptureStdout();
  const Common::Error result = ExecuteUpgradeTool("tsn", "", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Upgrading services...\n");
  EXPECT_EQ(result.Code(), EnterpriseUpgrade::kUpgradeUnknownStatus);
  // The exit details come as the reason nested inside the unknown status error, so a caller sees
  // both.
  EXPECT_EQ(result.Reason().Code(), EnterpriseUpgrade::kUpgradeExitDetails);
  const std::string text = log_.Text();
  // Each search starts where the previous one matched, which checks the order of the log as well
  // as its content. The ASSERT lines stop the test before a failed search is used as a start
  // position.
  const std::size_t failed = text.find(":Executing upgrade tool failed StageDefault\n");
  ASSERT_NE(failed, std::string::npos);
  const std::size_t unknown = text.find("Upgrade tool completed with unknown status.", failed);
  ASSERT_NE(unknown, std::string::npos);
  EXPECT_NE(text.find("At exit details", unknown), std::string::npos);
}

TEST_F(UpgradeRuns, AStatusOneReportIsDumped) {
  // The script itself exits with 0, so the logged failure can come only from the reported status
  // of 1.
  tools_.Tool("echo '{\"CtrlType\":1,\"CompletionStatus\":1}'");
  testing::internal::CaptureStdout();
  ExecuteUpgradeTool("qovra", "", false);
  // Ends the capture; the text shown is not checked here.
  testing::internal::GetCapturedStdout();
  const std::string text = log_.Text();
  const std::size_t reported = text.find(":Action completion reported\n");
  ASSERT_NE(reported, std::string::npos);
  EXPECT_NE(text.find("Some actions failed during upgrade tool execution.", reported),
            std::string::npos);
}

TEST_F(UpgradeRuns, TheCommandIsBuiltWithoutARun) {
  // The script would create this file if it were started, so its absence at the end proves that
  // building the command runs nothing.
  const std::string marker = tools_.File("started");
  const std::string path = tools_.Tool("touch '" + marker + "'");
  std::vector<Common::String> arguments;
  // An empty version and no after-start stage add no arguments, which leaves the tool's path and
  // the workflow.
  EXPECT_TRUE(BuildUpgradeToolCommand("tsn", "", false, arguments));
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(Utf8(arguments[0]), path);
  EXPECT_EQ(Utf8(arguments[1]), "--workflow=tsn");
  // The vector still holds the two entries from the first call. A size of 4, not 6, shows that the
  // call replaces the content instead of appending to it.
  EXPECT_TRUE(BuildUpgradeToolCommand("tsn", "1.2.3", true, arguments));
  EXPECT_EQ(arguments.size(), 4u);
  EXPECT_EQ(Utf8(arguments[3]), "--previous-version=1.2.3");
  EXPECT_FALSE(std::ifstream(marker));
}

TEST(UpgradeRunsWithoutTool, NothingRunsAndTheErrorPasses) {
  setup_test::FakeTools tools;  // an empty registry
  std::vector<Common::String> arguments;
  // The first pass runs the tool and the second only builds its command; both must throw the same
  // error.
  for (int build = 0; build < 2; ++build) {
    try {
      if (build) {
        BuildUpgradeToolCommand("qovra", "", false, arguments);
      } else {
        testing::internal::CaptureStdout();
        ExecuteUpgradeTool("qovra", "", false);
      }
      ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
      EXPECT_EQ(error.Code(), EnterpriseUpgrade::kUpgradeToolNotFound);
    }
    // The capture is closed after the catch block, because the exception leaves the try block
    // early and an open capture would spoil the next one.
    if (!build) testing::internal::GetCapturedStdout();
  }
}

// One row per callback. `call` is made twice by the test, against two separate log captures, so it
// must be repeatable.
struct CallbackCase {
  const char* name;
  std::function<void(UpgradeToolIpcControl&)> call;
  Lines lines;   // expected in the log, in order
  bool dump;     // an error dump follows
  bool warning;  // written at warning level
};

class Callbacks : public ::testing::TestWithParam<CallbackCase> {};

// The two names are distinctive so that the test can search the log for them and prove they were
// left out.
const EnterpriseUpgrade::IpcActionInfo kAction{"ActionName", "WorkflowName"};
const Common::Error kFailure(EnterpriseUpgrade::kUpgradeActionsFailed,
                             u"Some actions failed during upgrade tool execution.",
                             MV_ERROR_SITE("Test"));

TEST_P(Callbacks, LogOneFixedLine) {
  const CallbackCase& c = GetParam();
  UpgradeToolIpcControl control(nullptr);
  test_support::CapturedLog log;
  c.call(control);
  const std::string text = log.Text();
  // The search position moves forward only, so the lines must appear in the order listed. The
  // colon before and the newline after make each one match up to the end of its log line.
  std::size_t at = 0;
  for (const std::string& line : c.lines) {
    at = text.find(":" + line + "\n", at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(Has(text, "Error:\n"), c.dump) << text;
  EXPECT_FALSE(Has(text, "ActionName") || Has(text, "WorkflowName")) << "names are not logged";
  // The call is repeated under a capture made with level 1, and only the first expected line is
  // looked for there.
  test_support::CapturedLog warnings(1);
  c.call(control);
  EXPECT_EQ(Has(warnings.Text(), c.lines[0]), c.warning);
}

// In the `InInterest` row U+00E9 is expected in the log as the single byte E9, not as the UTF-8
// pair C3 A9. The last lambda takes the test names from `name`, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Callbacks,
    ::testing::Values(
        CallbackCase{"Completion",
                     [](auto& c) { c.OnCompletion(0, Common::Error()); },
                     {"Action completion reported"},
                     false,
                     false},
        CallbackCase{"FailedCompletion",
                     [](auto& c) { c.OnCompletion(1, kFailure); },
                     {"Action completion reported"},
                     true,
                     false},
        CallbackCase{"Scheduling",
                     [](auto& c) { c.OnActionScheduling(kAction); },
                     {"Action scheduling reported"},
                     false,
                     false},
        CallbackCase{"Skipped",
                     [](auto& c) { c.OnActionSchedulingSkipped(kAction, kFailure); },
                     {"Action scheduling skipped"},
                     true,
                     true},
        CallbackCase{"InInterest",
                     [](auto& c) { c.OnActionInInterest(kAction, u"details \u00E9"); },
                     {"Action in interest reported", "details \xE9"},
                     false,
                     false},
        CallbackCase{"OutOfInterest",
                     [](auto& c) { c.OnActionOutOfInterest(kAction, 0, Common::Error()); },
                     {"Action out of interest reported"},
                     false,
                     false},
        CallbackCase{"Message",
                     [](auto& c) { c.OnActionMessage(kAction, u"step 2"); },
                     {"Action message reported", "step 2"},
                     false,
                     false},
        CallbackCase{"Issue",
                     [](auto& c) { c.OnActionIssue(kAction, kFailure); },
                     {"Action issue repoted"},
                     true,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Progress, PercentOfTheTotal) {
  using P = EnterpriseUpgrade::IpcProgress;
  // 3 * 100 / 4 is exactly 75, while 1 of 3 gives 33.3 and is cut to 33.
  EXPECT_EQ(ProgressPercent(P{3, 4}), 75);
  EXPECT_EQ(ProgressPercent(P{1, 3}), 33);
  EXPECT_EQ(ProgressPercent(P{3, 0}), -1) << "a total of 0 changes nothing";
  EXPECT_EQ(ProgressPercent(P{5, 4}), 125) << "the window stops at 100 itself";
  // 4000000000 * 100 does not fit in 32 bits, so this fails if the multiplication is done in the
  // width of the operands.
  EXPECT_EQ(ProgressPercent(P{4000000000u, 4000000000u}), 100) << "no wrap";
  UpgradeToolIpcControl control(nullptr);
  control.OnActionProgress(kAction, P{3, 4});  // no window: nothing to move
}

}  // namespace
