// The install road's prerequisite checks: the system warnings first (printed unattended),
// the report's Install 2 and 3, then the kernel version check, which ends the run for a
// kernel of 2.6.8 or older.
#include "setup/entry/install_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/detect/system_detect_override.h"
#include "run/errors/installer_error.h"
#include "support/captured_log.h"
#include "support/fake_machine.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Common::SystemPath;

// A row gives the text written as the kernel release and whether the checks should return
// normally. With passes false the test expects a FatalError instead.
struct ChecksCase {
  const char* name;
  const char* release;
  bool passes;
};

// Each case is a fresh run, whose report opens in the case's own directory.
class InstallPrerequisiteChecks : public ::testing::TestWithParam<ChecksCase> {
 protected:
  // The reports directory is made here because dir_ maps the report log path to it, and ReportText
  // later reads the report from there.
  void SetUp() override {
    std::filesystem::create_directories(dir_.File("reports"));
    SetDefConfigFlagsForTesting(0);
  }

  std::string ReportText() {
    return test_support::ReadFileText(dir_.File("reports/tolvinst2_bootstrap.out"));
  }

  // Members are built in declaration order and destroyed in reverse, so run_ is set up before the
  // paths are redirected and outlives dir_ and runner_.
  test_support::FreshRun run_;
  test_support::FakeMachine dir_{
      {SystemPath::kReportStateDir, "state/"},     {SystemPath::kReportLogDir, "reports/"},
      {SystemPath::kUnameRelease, "release"},      {SystemPath::kLibModules, "modules"},
      {SystemPath::kProcPartitions, "partitions"}, {SystemPath::kProcSwaps, "swaps"},
      {SystemPath::kSysFirmwareEfi, "efi"},        {SystemPath::kDev, "dev"},
  };
  test_support::RecordingRunner runner_;
};

TEST_P(InstallPrerequisiteChecks, WarnThenCheckTheKernel) {
  test_support::WriteFileText(dir_.File("release"), GetParam().release);
  // The table lists a single disk, sda, with major 8, minor 0 and 9 blocks.
  test_support::WriteFileText(dir_.File("partitions"),
                              "major minor  #blocks  name\n\n 8 0 9 sda\n");
  test_support::CapturedLog log;
  // Catching FatalError below lets the refused kernel reach GetCapturedStdout too, which ends the
  // capture before the assertions run.
  testing::internal::CaptureStdout();
  bool passed = true;
  try {
    RunInstallPrerequisiteChecks();
  } catch (const FatalError& error) {
    passed = false;
    // Calling rfind with position 0 is a prefix test: it yields 0 on a match and npos otherwise,
    // without searching further in.
    EXPECT_EQ(std::string(error.Descr()).rfind("You are running kernel version 2.6.8.", 0), 0u);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(passed, GetParam().passes);
  // Both cases must print the warnings, since they come before the kernel check. The prefix stops
  // at the first bullet, so it demands at least one issue without fixing which.
  EXPECT_EQ(out.rfind("Warning\nThe following issues have been detected in the system "
                      "configuration:\n\n* ",
                      0),
            0u)
      << out;
  // The finished line must be logged exactly when the check passes, so a refused kernel must leave
  // no such line.
  EXPECT_EQ(log.Text().find(":check_kernel_version finished OK.\n") != std::string::npos,
            GetParam().passes);
  const std::string report = ReportText();
  EXPECT_NE(report.find("[Install] [Progress] 2\n[Install] [Progress] 3\n"), std::string::npos)
      << report;
}

// 2.6.8 is the newest release still refused. The other row also shows that a suffix such as
// -80.el8 does not hinder the comparison.
INSTANTIATE_TEST_SUITE_P(Cases, InstallPrerequisiteChecks,
                         ::testing::Values(ChecksCase{"OldKernel", "2.6.8", false},
                                           ChecksCase{"Kernel4_18", "4.18.0-80.el8", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
