// Running rpm command lines: the progress lines forwarded, the raw status, the capture of
// standard error, and the output read until rpm has exited (with scripted and real shells).
#include "engine/method/rpm_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/method/rpm_command_impl.h"
#include "run/log/trace_log.h"
#include "run/operator/package_progress.h"
#include "support/captured_log.h"
#include "support/recording_runner.h"

namespace {

// The shell that runs the line expands this. With the saved variable unset, ":-" yields an empty
// value, so rpm does not inherit the current library path.
constexpr const char* kPrefix = "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" ";

// Keeps only the done values, since the total is checked on the spot: rpm's progress is reported
// out of 100.
class RecordingProgress final : public rpmProgress {
 public:
  void StartItem(std::uint64_t, const char*, const char*) override {}
  void Update(std::uint64_t done, std::uint64_t total) override {
    updates.push_back(done);
    EXPECT_EQ(total, 100u);
  }
  std::vector<std::uint64_t> updates;
};

std::string Captured(std::FILE* capture) {
  // Writing left the file position at the end, so without the rewind nothing would be read.
  // Appending by count keeps the text exact whatever bytes it holds.
  std::rewind(capture);
  std::string text;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) {
    text.append(buffer, n);
  }
  return text;
}

class RpmCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = std::tmpfile();
    ASSERT_NE(capture_, nullptr);
  }
  void TearDown() override {
    std::fclose(capture_);
    // The silence limit is a process-wide setting handed out by reference. Some tests lower it to
    // 200, so it is put back here for the tests that follow.
    RpmSilenceMilliseconds() = 10000;
  }
  std::FILE* capture_ = nullptr;
  test_support::CapturedLog log_;
};

TEST_F(RpmCommand, ForwardsTheIntegerPartOfEachPercentLine) {
  test_support::RecordingRunner runner;
  const std::string line = std::string(kPrefix) + "rpm -U x.rpm";
  // Fractions are cut, so 45.500000 gives 45. Two blanks after the marker are accepted and a last
  // line without a newline counts, but "%%x 9" is dropped because no blank follows the marker.
  runner.Answer(line, 0,
                "%% 0.000000\n%% 45.500000\nPreparing...\n%%  100.000000\n%% 7\n%%x 9\n"
                "%% 12");
  RecordingProgress progress;
  EXPECT_EQ(RunRpmCommand(capture_, "rpm -U x.rpm", &progress), 0);
  EXPECT_EQ(progress.updates, (std::vector<std::uint64_t>{0, 45, 100, 7, 12}));
  ASSERT_EQ(runner.Calls().size(), 1u);
  EXPECT_EQ(runner.Calls()[0].kind, test_support::RecordingRunner::Kind::Start);
  EXPECT_TRUE(runner.Calls()[0].options.keepStandardError);
  // The library path is set by the prefix on the line itself, so the runner is not asked to clean
  // the environment as well.
  EXPECT_FALSE(runner.Calls()[0].options.cleanLibraryEnvironment);
  const std::string text = log_.Text();
  EXPECT_NE(text.find(":Running '" + line + "':\n"), std::string::npos) << text;
  EXPECT_NE(text.find(":finished with exit code 0\n"), std::string::npos) << text;
}

TEST_F(RpmCommand, ReturnsTheRawStatusAndLogsIt) {
  test_support::RecordingRunner runner;
  runner.Answer(std::string(kPrefix) + "rpm -e 'a'", 1);
  // The result is a wait status, not an exit code: exit code 1 sits in the high byte, 1 << 8 =
  // 256. A null progress is accepted.
  EXPECT_EQ(RunRpmCommand(capture_, "rpm -e 'a'", nullptr), 256);
  EXPECT_NE(log_.Text().find(":finished with exit code 256\n"), std::string::npos);
}

TEST_F(RpmCommand, CapturesStandardErrorAndCopiesItIntoTheLog) {
  RecordingProgress progress;
  // No recording runner exists here, so a real shell runs the line. The percent sign in "%prein"
  // must reach both the capture and the log unchanged.
  const int status = RunRpmCommand(
      capture_, "echo 'error: %prein scriptlet failed' >&2; echo '%% 50.0'; exit 3", &progress);
  EXPECT_EQ(status, 3 << 8);
  EXPECT_EQ(Captured(capture_), "error: %prein scriptlet failed\n");
  EXPECT_EQ(progress.updates, std::vector<std::uint64_t>{50});
  EXPECT_NE(log_.Text().find("error: %prein scriptlet failed\n"), std::string::npos);
  // The process's own standard error is its own again.
  EXPECT_EQ(std::fprintf(stderr, "%s", ""), 0);
}

TEST_F(RpmCommand, KeepsReadingWhileRpmRunsAfterItsLastPercent) {
  // The limit of 200 ms is well below the 600 ms sleep. A reader that gave up on silence alone
  // would close the pipe, and the write of late-line would end the shell before "survived".
  RpmSilenceMilliseconds() = 200;
  RecordingProgress progress;
  // A scriptlet that writes long after 100 percent would die of a closed pipe.
  const int status = RunRpmCommand(
      capture_, "echo '%% 100'; sleep 0.6; echo late-line; echo survived >&2", &progress);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Captured(capture_), "survived\n");
}

TEST_F(RpmCommand, StopsReadingOnceRpmHasExitedThoughThePipeStaysOpen) {
  // The background sleep inherits the pipe, so end of file comes only after 5 seconds. Returning
  // within 3 shows that rpm's exit, noticed after 200 ms of silence, ends the reading.
  RpmSilenceMilliseconds() = 200;
  const auto start = std::chrono::steady_clock::now();
  // A daemon started by a scriptlet keeps the pipe open after rpm ends.
  EXPECT_EQ(RunRpmCommand(capture_, "sleep 5 & echo '%% 100'", nullptr), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
