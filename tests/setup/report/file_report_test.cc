// The bootstrap report: where it is written, its progress and result lines, and the runs
// that write nothing.
#include "setup/report/file_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/captured_log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::ReadFileText;
using test_support::TempDir;
using test_support::WriteFileText;

// Checks the text a FileReport leaves on disk and the cases in which it leaves none. The file
// tests lay out state and log directories in a temporary directory, let the report live in an
// inner scope or a child process, and read the file once it has ended, because the closing
// progress and result lines appear only then. Table cases feed recording calls through one
// parameterized test that compares the whole file. The remaining tests cover the line formats, the
// choice between the two directories, the file mode, a link at the path and a process exit.
struct ReportCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and use
  // only characters gtest accepts there.
  const char* name;
  std::function<void(FileReport&)> calls;
  // The complete file text, closing lines included, so an extra, missing or reordered line fails
  // the case.
  const char* expected;
};

class ReportLines : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportLines, CallsGiveTheseLines) {
  TempDir dir;
  const std::string logDir = dir.path() + "/log/";
  // The report does not create its directories. Without this call it would skip reporting, and
  // every case that expects text would fail.
  mkdir(logDir.c_str(), 0755);
  {
    // The state directory is never made, so the report falls back to the log directory. The inner
    // scope destroys the report before the file is read; that destruction writes the last progress
    // line and the result.
    FileReport report(dir.path() + "/state/", logDir);
    GetParam().calls(report);
  }
  EXPECT_EQ(ReadFileText(logDir + FileReport::kFileName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Report, ReportLines,
    ::testing::Values(
        ReportCase{"NothingRecorded", [](FileReport&) {},
                   "[Initialize] [Progress] 100\n[Result] Success [Code] 0 [Description] \n"},
        ReportCase{"SameStageTwice",
                   [](FileReport& r) {
                     // Repeating a stage adds a line for each call, 15 and then 20, without
                     // closing the stage in between. The single 100 comes from the end of the
                     // report.
                     r.SetProgress(kStageInitialize, 15);
                     r.SetProgress(kStageInitialize, 20);
                   },
                   "[Initialize] [Progress] 15\n[Initialize] [Progress] 20\n"
                   "[Initialize] [Progress] 100\n[Result] Success [Code] 0 [Description] \n"},
        ReportCase{"StageChangeClosesTheCurrentStage",
                   [](FileReport& r) {
                     // A new report is already in Initialize, so moving on first writes 100 for
                     // that stage and then 0 for the new one. The end of the report adds the
                     // second stage's own 100.
                     r.SetProgress(kStageInstallPrerequisites, 0);
                     r.SetResult(kResultFailed, 1, "Transaction Error");
                   },
                   "[Initialize] [Progress] 100\n[InstallPrerequisites] [Progress] 0\n"
                   "[InstallPrerequisites] [Progress] 100\n"
                   "[Result] Failed [Code] 1 [Description] Transaction Error\n"},
        ReportCase{"CodeMinusOneIsUnsigned",
                   [](FileReport& r) {
                     // The code is a 32-bit unsigned value: -1 wraps to 2^32 - 1, printed as
                     // 4294967295.
                     r.SetResult(kResultFailed, static_cast<std::uint32_t>(-1), "Exit Error");
                   },
                   "[Initialize] [Progress] 100\n"
                   "[Result] Failed [Code] 4294967295 [Description] Exit Error\n"},
        ReportCase{
            "LaterResultWins",
            [](FileReport& r) {
              // A result is held until the report ends instead of being written at once, so the
              // second call replaces word, code and description together and one result line
              // remains.
              r.SetResult(kResultFailed, 1, "first");
              r.SetResult(kResultSuccess, 0, "Tvblk busy");
            },
            "[Initialize] [Progress] 100\n[Result] Success [Code] 0 [Description] Tvblk busy\n"},
        // A description holding a line end (a path given by the operator) cannot forge a
        // result line of its own.
        ReportCase{"DescriptionStaysOnItsLine",
                   [](FileReport& r) {
                     // The line feed and the carriage return each come out as two visible
                     // characters, a backslash followed by n or r.
                     r.SetResult(kResultFailed, 1, "dir '/x\n[Result] Success [Code] 0'\r");
                   },
                   "[Initialize] [Progress] 100\n"
                   "[Result] Failed [Code] 1 [Description] dir '/x\\n[Result] Success [Code] "
                   "0'\\r\n"},
        ReportCase{"UninstallWritesNothing",
                   [](FileReport& r) {
                     // Set before anything is recorded, this also suppresses the closing lines
                     // that the destructor would otherwise write.
                     r.SetUninstalling(true);
                     r.SetProgress(kStageInstall, 5);
                     r.SetResult(kResultFailed, 1, "x");
                   },
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileReport, ResultWordsOfTheFormat) {
  // The formatters return a line without its line end; that is added when the line goes to the
  // file.
  EXPECT_EQ(FileReport::FormatResultLine(kResultRebootPrerequisites, 3, "d"),
            "[Result] RebootPrerequisites [Code] 3 [Description] d");
  // With an empty description the space after the label stays, as in the file texts above.
  EXPECT_EQ(FileReport::FormatResultLine(kResultUnknown, 0, ""),
            "[Result] Unknown [Code] 0 [Description] ");
  // Progress is not capped at 100: even the largest 32-bit value is printed as given.
  EXPECT_EQ(FileReport::FormatStageLine(kStageDownload, 4294967295u),
            "[Download] [Progress] 4294967295");
}

TEST(FileReport, AnExistingStateFileWinsAndIsAppendedTo) {
  TempDir dir;
  const std::string state = dir.path() + "/state/";
  const std::string log = dir.path() + "/log/";
  mkdir(state.c_str(), 0755);
  mkdir(log.c_str(), 0755);
  // The old text does two jobs: it makes the state file exist, and it would vanish if the report
  // truncated the file.
  WriteFileText(state + FileReport::kFileName, "earlier\n");
  { FileReport report(state, log); }
  EXPECT_EQ(ReadFileText(state + FileReport::kFileName),
            "earlier\n[Initialize] [Progress] 100\n[Result] Success [Code] 0 [Description] \n");
  EXPECT_FALSE(std::filesystem::exists(log + FileReport::kFileName));
}

TEST(FileReport, AStateDirectoryWithoutTheFileIsPassedOver) {
  TempDir dir;
  const std::string state = dir.path() + "/state/";
  const std::string log = dir.path() + "/log/";
  // Both directories exist, so the missing file alone is what rules out the state directory.
  mkdir(state.c_str(), 0755);
  mkdir(log.c_str(), 0755);
  { FileReport report(state, log); }
  EXPECT_FALSE(std::filesystem::exists(state + FileReport::kFileName));
  EXPECT_TRUE(std::filesystem::exists(log + FileReport::kFileName));
}

TEST(FileReport, ANewFileIsReadableByAllWhateverTheUmask) {
  TempDir dir;
  const std::string log = dir.path() + "/log/";
  mkdir(log.c_str(), 0755);
  {
    // A umask of 0 takes no permission bits away, so a file created with a wider mode such as 0666
    // would show here.
    test_support::ScopedUmask open(0);
    FileReport report(dir.path() + "/state/", log);
  }
  struct stat info {};
  ASSERT_EQ(stat((log + FileReport::kFileName).c_str(), &info), 0);
  // The mask drops the file type bits from st_mode but keeps the set-id and sticky bits, so those
  // must be clear too.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A link planted at the report's path is never written through: reporting is skipped.
TEST(FileReport, ALinkAtThePathIsRefused) {
  CapturedLog trace;
  TempDir dir;
  const std::string log = dir.path() + "/log/";
  mkdir(log.c_str(), 0755);
  WriteFileText(dir.File("root-only"), "secret\n");
  // The link's target exists, so an open that followed the link would succeed and the append would
  // change the text compared below.
  std::filesystem::create_symlink(dir.File("root-only"), log + FileReport::kFileName);
  {
    FileReport report(dir.path() + "/state/", log);
    EXPECT_TRUE(report.SkipReporting());
    // Recording calls stay valid on a skipped report; what they record is dropped.
    report.SetResult(kResultSuccess, 0, "forged");
  }
  EXPECT_EQ(ReadFileText(dir.File("root-only")), "secret\n");
  EXPECT_NE(trace.Text().find("SkipReporting=1"), std::string::npos);
}

TEST(FileReport, WithoutEitherDirectoryReportingIsSkippedAndLogged) {
  CapturedLog trace;
  TempDir dir;
  {
    FileReport report(dir.path() + "/state/", dir.path() + "/log/");
    EXPECT_TRUE(report.SkipReporting());
    report.SetProgress(kStageInstall, 10);
  }
  // An empty parent directory shows that neither the two directories nor a file was created along
  // the way.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The log names the log directory's path, the fallback choice, even though nothing is written
  // there.
  EXPECT_NE(trace.Text().find(":FileReport: Using " + dir.path() +
                              "/log/tolvinst2_bootstrap.out, SkipReporting=1\n"),
            std::string::npos)
      << trace.Text();
}

}  // namespace

namespace {

TEST(FileReportDeathTest, AnExitAfterTheReportExistsRecordsTheFailure) {
  TempDir dir;
  const std::string log = dir.path() + "/log/";
  mkdir(log.c_str(), 0755);
  // The statement runs in a child process, but its file is on the shared disk, so the parent can
  // read it afterwards. The report is static because exit() destroys static objects and not the
  // locals of frames it leaves.
  EXPECT_EXIT(
      {
        static FileReport report(dir.path() + "/state/", log);
        report.SetProgress(kStageInitialize, 15);
        ExitRecordingFailure(255, "Failed to open file 'ZipData': x", &report);
      },
      ::testing::ExitedWithCode(255), "");
  // The exit status, 255, is also the code in the result line, and the stage in progress is closed
  // before it.
  EXPECT_EQ(ReadFileText(log + FileReport::kFileName),
            "[Initialize] [Progress] 15\n[Initialize] [Progress] 100\n"
            "[Result] Failed [Code] 255 [Description] Failed to open file 'ZipData': x\n");
}

}  // namespace
