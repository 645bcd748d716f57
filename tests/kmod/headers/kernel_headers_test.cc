// The headers package of the running kernel through the package tools, on fixture
// distributions with a recording command runner.
#include "kmod/headers/kernel_headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kmod/kmod_test_util.h"
#include "run/detect/system_detect.h"
#include "support/recording_runner.h"
#include "support/scripted_operator.h"

namespace {

using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// Runs install_kernel_headers() against a made-up distribution and checks its result, its output
// and the commands it issues. A test first sets the kernel release, the detection record and a
// recording runner, and only then calls Install, because the outcome depends on all three. The
// parameterised suite covers a missing package, with and without the operator's consent. The last
// test covers packages that are already present and a system with neither package tool.
class KernelHeaders : public KmodTest::Machine {
 protected:
  bool Install(std::string& shown) {
    testing::internal::CaptureStdout();
    const bool installed = install_kernel_headers();
    shown = testing::internal::GetCapturedStdout();
    return installed;
  }
};

// Compared in full with the runner's last line, so quotes and redirections count. The package name
// ends in the release that the tests hand to Release and Detected.
constexpr char kRpmQuery[] = "LANG=C rpm -q 'kernel-devel-4.18.0-305.el8.x86_64' >/dev/null 2>&1";

struct FailureCase {
  const char* name;
  std::uint32_t flags;
  const char* package;
  const char* tool;
  bool refused;
};

class KernelHeadersFailure : public KernelHeaders,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KernelHeadersFailure, IsShownOnlyWhenTheOperatorAgreedToThePackageTool) {
  const FailureCase& c = GetParam();
  Release("4.18.0-305.el8.x86_64");
  Detected("x", c.flags, "4.18.0-305.el8.x86_64");
  // Unattended, the package tool's own question agrees; a refusal is the operator's "Skip".
  std::optional<test_support::ScriptedOperator> op;
  // Only a refused case creates the scripted operator. In the agreed cases the optional stays
  // empty, and the messages go to standard output, where Install captures them.
  if (c.refused) op.emplace().AnswerContaining(c.package, "Skip");
  RecordingRunner runner;
  // With status 1 for every command, the package query finds nothing and the installation fails as
  // well, so Install returns false in all four cases.
  runner.SetDefault(1, "No match\n");
  test_support::CapturedLog log;
  std::string shown;
  EXPECT_FALSE(Install(shown));
  const std::string status = std::string("Installing the required package '") + c.package + "'...";
  const std::string failure = std::string("Failed to install the required package '") + c.package +
                              "' by using " + c.tool + ". Please install it manually.";
  if (c.refused) {
    // The refusal needs no error box.
    ASSERT_EQ(op->Questions().size(), 1u);
    const Setup::Question question = op->Questions()[0];
    EXPECT_TRUE(Has(question.text, c.package)) << question.text;
    EXPECT_EQ(question.buttons, (Lines{"Continue", "Skip"}));
    EXPECT_EQ(op->Events(),
              (Lines{"status " + status, "ask " + question.text, "answer Skip", "failed"}));
    EXPECT_EQ(shown, "");
  } else {
    // The window's line ends without "Done": the install failed.
    EXPECT_EQ(shown, status + "\n" + failure + "\n");
  }
  // This line is logged in both outcomes, while the three checks below hold only after consent:
  // AptDeclined must lack the error text and the install command, AptAgreed must have them.
  EXPECT_TRUE(Has(log.Text(), std::string(":Failed to install the ") + c.package + "\n"));
  EXPECT_EQ(Has(log.Text(), ":Error:\n"), !c.refused);
  EXPECT_EQ(Has(log.Text(), failure), !c.refused);
  EXPECT_EQ(Has(log.Text(), " install '" + std::string(c.package) + "' 2>&1"), !c.refused)
      << "the tool runs only with consent";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelHeadersFailure,
    ::testing::Values(FailureCase{"YumDeclined", LV_USE_YUM_INSTALL,
                                  "kernel-devel-4.18.0-305.el8.x86_64", "YUM", true},
                      FailureCase{"YumAgreed", LV_USE_YUM_INSTALL,
                                  "kernel-devel-4.18.0-305.el8.x86_64", "YUM", false},
                      FailureCase{"AptDeclined", LV_USE_APT_INSTALL,
                                  "linux-headers-4.18.0-305.el8.x86_64", "APT", true},
                      FailureCase{"AptAgreed", LV_USE_APT_INSTALL,
                                  "linux-headers-4.18.0-305.el8.x86_64", "APT", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelHeaders, PresentPackagesAndOtherDistributionsNeedNothing) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    const char* query;
    const char* answer;
  } const cases[] = {
      {"rpm", LV_USE_YUM_INSTALL, kRpmQuery, ""},
      {"deb", LV_USE_APT_INSTALL,
       "LANG=C dpkg -s 'linux-headers-4.18.0-305.el8.x86_64' 2>/dev/null",
       "Package: linux-headers-4.18.0-305.el8.x86_64\nStatus: install ok installed\n"},
      {"neither", 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    Release("4.18.0-305.el8.x86_64");
    Detected("x", c.flags, "4.18.0-305.el8.x86_64");
    RecordingRunner runner;
    // Any command without a scripted answer fails, so a true result can't come from an install
    // that happened to succeed.
    runner.SetDefault(1);
    if (c.query != nullptr) runner.Answer(c.query, 0, c.answer);
    std::string shown;
    EXPECT_TRUE(Install(shown)) << c.name;
    EXPECT_TRUE(Has(shown, "...Done\n")) << c.name << ": the window is closed";
    // The "neither" case has no query to compare. For the others, the query being the last command
    // proves that no install followed it.
    if (c.query != nullptr) {
      EXPECT_EQ(runner.Lines().back(), c.query) << c.name;
    }
  }
}

}  // namespace
