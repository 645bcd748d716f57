// The status of a wait that lasts: nothing for a short wait, a window after the delay that
// stays until the wait ends on a person's screen, only the trace log unattended, nothing
// more for a wait inside another and no window for a wait of another thread.
#include "run/operator/delayed_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_log.h"
#include "support/scripted_operator.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Events = std::vector<std::string>;

constexpr std::chrono::milliseconds kAfter{100};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(DelayedStatus, AShortWaitShowsAndLogsNothing) {
  const test_support::CapturedLog log;
  test_support::ScriptedOperator op;
  { const Setup::DelayedStatus wait("the quick one", "Please wait...", kAfter); }
  EXPECT_TRUE(op.Events().empty());
  EXPECT_THAT(log.Text(), Not(HasSubstr("the quick one")));
}

TEST(DelayedStatus, ALongWaitShowsTheWindowUntilItEnds) {
  const test_support::CapturedLog log;
  test_support::ScriptedOperator op;
  {
    const Setup::DelayedStatus wait("the slow one", "Please wait...", kAfter);
    Sleep(400);
    EXPECT_EQ(op.Events(), Events{"status Please wait..."}) << "open while the wait lasts";
  }
  EXPECT_EQ(op.Events(), (Events{"status Please wait...", "done"}));
  EXPECT_THAT(log.Text(), HasSubstr(":Waiting for the slow one\n"));
  EXPECT_THAT(log.Text(), HasSubstr(" s for the slow one\n"));
}

TEST(DelayedStatus, UnattendedOnlyTheTraceLogSaysIt) {
  const test_support::CapturedLog log;
  test_support::ScriptedOperator op;
  op.SetInteractive(false);
  {
    const Setup::DelayedStatus wait("the slow one", "Please wait...", kAfter);
    Sleep(300);
  }
  EXPECT_TRUE(op.Events().empty());
  EXPECT_THAT(log.Text(), HasSubstr(":Waiting for the slow one\n"));
}

TEST(DelayedStatus, AWaitInsideAnotherAddsNothing) {
  const test_support::CapturedLog log;
  test_support::ScriptedOperator op;
  {
    const Setup::DelayedStatus outer("the outer one", "Outer...", kAfter);
    const Setup::DelayedStatus inner("the inner one", "Inner...", kAfter);
    Sleep(300);
  }
  EXPECT_EQ(op.Events(), (Events{"status Outer...", "done"}));
  EXPECT_THAT(log.Text(), Not(HasSubstr("the inner one")));
}

TEST(DelayedStatus, AnotherThreadsWaitIsOnlyLogged) {
  const test_support::CapturedLog log;
  test_support::ScriptedOperator op;
  std::thread([] {
    const Setup::DelayedStatus wait("the poller's", "Please wait...", kAfter);
    Sleep(300);
  }).join();
  EXPECT_TRUE(op.Events().empty());
  EXPECT_THAT(log.Text(), HasSubstr(":Waiting for the poller's\n"));
}

}  // namespace
