#include "agentcore/error/osk_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "support/osk_log_capture.h"
#include "support/osk_settings.h"
#include "support/temp_dir.h"

namespace {

using ::testing::ElementsAre;

TEST(OskLog, TheThresholdChoosesTheLevelsAndEachLevelHasItsPrefix) {
  struct Case {
    int threshold;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {-1, {}},
      {0, {"level=err; message=e 0"}},
      {1, {"level=err; message=e 0", "level=warn; message=w 1"}},
      {3,
       {"level=err; message=e 0", "level=warn; message=w 1", "level=inf; message=i 2",
        "level=dbg; message=d 3"}},
  };
  for (const Case& c : cases) {
    test_support::OskLogCapture log(c.threshold);
    Osk::OskLog(Osk::kLogError, "e ", 0);
    Osk::OskLog(Osk::kLogWarning, "w ", 1);
    Osk::OskLog(Osk::kLogInfo, "i ", 2);
    Osk::OskLog(Osk::kLogDebug, "d ", 3);
    Osk::OskLog(-1, "never");
    Osk::OskLog(4, "never");
    EXPECT_EQ(log.Lines(), c.lines) << "threshold " << c.threshold;
  }
}

TEST(OskLog, PartsAreInsertedInOrderAndAnAbsentTextAddsNothing) {
  test_support::OskLogCapture log;
  const char* absent = nullptr;
  Osk::OskLog(Osk::kLogError, "a", absent, std::string("b"), 12, ' ', -3L, "c");
  EXPECT_THAT(log.Lines(), ElementsAre("level=err; message=ab12 -3c"));
  Osk::LogException(std::runtime_error("broken"));
  EXPECT_EQ(log.Lines().back(), "level=err; message=internal error has occurred: broken");
}

// Without a sink, error lines go to standard output, one "\n" after each even when the
// text holds line breaks of its own.
TEST(OskLog, WithoutASinkErrorLinesGoToStandardOutput) {
  test_support::TempDir dir;
  const std::string path = dir.File("stdout");
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_NE(std::freopen(path.c_str(), "w", stdout), nullptr);
  Osk::OskLog(Osk::kLogError, "first\n\tsecond");
  Osk::OskLog(Osk::kLogWarning, "dropped");
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(test_support::ReadFileText(path), "level=err; message=first\n\tsecond\n");
}

TEST(OskLogSetters, ThresholdAndSinkAreTheProcessSettings) {
  test_support::ScopedOskSettings keep;
  EXPECT_EQ(osk_set_log_threshold(2), nullptr);
  EXPECT_EQ(Osk::GlobalSettings().logThreshold, 2);
  std::vector<std::string> lines;
  auto sink = [](const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
  };
  EXPECT_EQ(osk_set_log_sink(sink, &lines), nullptr);
  Osk::OskLog(Osk::kLogInfo, "seen");
  Osk::OskLog(Osk::kLogDebug, "not seen");
  EXPECT_THAT(lines, ElementsAre("level=inf; message=seen"));
  EXPECT_EQ(osk_set_log_sink(nullptr, &lines), nullptr);
  EXPECT_EQ(Osk::GlobalSettings().logSinkContext, nullptr);
}

}  // namespace
