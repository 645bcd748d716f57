/*
 * Checks the event through its visible state, the answers of its waits, and the number of threads
 * queued on it. Scripts cover a single thread, and the later tests put waiters on other threads
 * and set, destroy or terminate under them. Those tests poll the queue length before they act,
 * because a thread that has been started is not yet a thread that waits. An automatic-reset event
 * hands each signal to one wait, whereas a manual-reset event stays signalled until it is reset.
 */
#include "core/threads/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/threads/thread.h"
#include "core/threads/threads_test_util.h"

namespace {

using threads_test::AssertRecorder;
using threads_test::ElapsedMs;
using threads_test::WaitUntil;

constinit Common::Event static_event;  // usable without any start-up code

// A script of operations on one event from one thread: S = Set, R = Reset,
// + = Wait(0) expected true, - = Wait(0) expected false.
struct ScriptCase {
  const char* name;
  bool manual_reset;
  bool initially_signalled;
  const char* script;
};

class EventScript : public testing::TestWithParam<ScriptCase> {};

// Steps are separated by blanks. Wait(0) never blocks, but on an automatic-reset event a true
// answer also consumes the signal, so the order of steps matters: "S S + -" shows that two Sets
// leave one signal.
TEST_P(EventScript, ImmediateWaitsFollowTheState) {
  const ScriptCase& c = GetParam();
  Common::Event event(c.manual_reset, c.initially_signalled);
  std::istringstream steps(c.script);
  std::string step;
  int n = 0;
  while (steps >> step) {
    ++n;
    if (step == "S") {
      event.Set();
    } else if (step == "R") {
      event.Reset();
    } else {
      EXPECT_EQ(event.Wait(0), step == "+") << "step " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventScript,
    testing::Values(ScriptCase{"AutoSetWithNobodyWaitingIsConsumedOnce", false, false, "- S + -"},
                    ScriptCase{"AutoInitiallySignalled", false, true, "+ -"},
                    ScriptCase{"AutoSetTwiceStillOneSignal", false, false, "S S + -"},
                    ScriptCase{"AutoReset", false, false, "S R -"},
                    ScriptCase{"ManualStaysUntilReset", true, false, "- S + + R - S +"},
                    ScriptCase{"ManualInitiallySignalled", true, true, "+ + R -"}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(Event, StaticEventIsAutomaticAndUnsignalled) {
  // The event is shared by the process, so this test takes back the signal it sets and leaves the
  // event as it found it.
  EXPECT_FALSE(static_event.Wait(0));
  static_event.Set();
  EXPECT_TRUE(static_event.Wait(0));
  EXPECT_FALSE(static_event.Wait(0));
}

TEST(Event, TimedWaitTimesOutUnsignalled) {
  Common::Event event(false, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(60));
  const long elapsed = ElapsedMs(start);
  // Allows 5 ms of slack below the requested 60; the upper bound only catches a wait that hangs.
  EXPECT_GE(elapsed, 55);
  EXPECT_LT(elapsed, 2000);
  // A wait that timed out must have removed its own queue entry.
  EXPECT_EQ(event.QueuedWaiters(), 0u);
}

// Each waiter runs on its own thread and records what its wait answered.
struct Waiter {
  Common::Event* event;
  std::uint32_t ms;
  std::atomic<int> result{-1};  // -1 still waiting, 0 false, 1 true

  // The thread uses this object through its address, so the waiter must stay in place until the
  // thread is joined.
  void Start(std::thread& t) {
    t = std::thread([this] { result.store(event->Wait(ms) ? 1 : 0); });
  }
};

TEST(Event, SetWakesAWaitForever) {
  Common::Event event(false, false);
  Waiter w{&event, Common::kWaitForever};
  std::thread t;
  w.Start(t);
  // Without this, Set could come first and the wait would merely find the signal, never having
  // slept.
  ASSERT_TRUE(WaitUntil([&] { return event.QueuedWaiters() == 1; }));
  event.Set();
  t.join();
  EXPECT_EQ(w.result.load(), 1);
  EXPECT_FALSE(event.Wait(0)) << "the signal was consumed by the waiter";
}

TEST(Event, AutomaticResetWakesTheLongestWaiterOnly) {
  Common::Event event(false, false);
  Waiter first{&event, Common::kWaitForever};
  Waiter second{&event, 10000};
  std::thread t1, t2;
  first.Start(t1);
  // Fixes the queue order: the second thread starts only once the first is queued.
  ASSERT_TRUE(WaitUntil([&] { return event.QueuedWaiters() == 1; }));
  second.Start(t2);
  ASSERT_TRUE(WaitUntil([&] { return event.QueuedWaiters() == 2; }));

  event.Set();
  t1.join();
  EXPECT_EQ(first.result.load(), 1);
  EXPECT_EQ(event.QueuedWaiters(), 1u);
  // Still queued and without an answer, so one Set released one thread.
  EXPECT_EQ(second.result.load(), -1);

  event.Set();
  t2.join();
  EXPECT_EQ(second.result.load(), 1);
  EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetWakesEveryWaiterAndStaysSignalled) {
  Common::Event event(true, false);
  Waiter waiters[3] = {{&event, Common::kWaitForever}, {&event, 10000}, {&event, 10000}};
  std::thread threads[3];
  for (int i = 0; i < 3; ++i) waiters[i].Start(threads[i]);
  ASSERT_TRUE(WaitUntil([&] { return event.QueuedWaiters() == 3; }));
  event.Set();
  for (int i = 0; i < 3; ++i) {
    threads[i].join();
    EXPECT_EQ(waiters[i].result.load(), 1) << "waiter " << i;
  }
  // Asked twice because the first answer must not consume the signal.
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

// A waiter whose time-out races a Set: the one signal of an automatic-reset
// event is either taken by the waiter or kept by the event, never lost or doubled.
TEST(Event, SignalRacingATimeOutIsNeitherLostNorDoubled) {
  Common::Event event(false, false);
  for (int round = 0; round < 150; ++round) {
    std::atomic<bool> woke{false};
    std::thread t([&] { woke.store(event.Wait(1)); });
    // The delay moves from 0 to 2100 microseconds in steps of 150, so Set lands before, around and
    // after the end of the 1 ms wait.
    const auto spin_until =
        std::chrono::steady_clock::now() + std::chrono::microseconds((round % 15) * 150);
    // Spins because a sleep would be too coarse for these steps.
    while (std::chrono::steady_clock::now() < spin_until) {
    }
    event.Set();
    t.join();
    // Also drains a signal that was kept, so the next round starts unsignalled.
    const bool kept = event.Wait(0);
    // Exactly one of the two must hold: both true would mean a doubled signal, both false a lost
    // one.
    ASSERT_NE(woke.load(), kept) << "round " << round;
  }
}

TEST(Event, DestroyUnderWaitersEndsTheirWaitsBeforeFreeing) {
  AssertRecorder asserts;
  auto event = std::make_unique<Common::Event>(false, false);
  Waiter forever{event.get(), Common::kWaitForever};
  // Its time-out is far longer than the 2 seconds allowed below, so an early return comes from the
  // destruction.
  Waiter timed{event.get(), 20000};
  std::thread t1, t2;
  forever.Start(t1);
  timed.Start(t2);
  ASSERT_TRUE(WaitUntil([&] { return event->QueuedWaiters() == 2; }));

  const auto start = std::chrono::steady_clock::now();
  event.reset();  // both waits must have left before the memory goes
  t1.join();
  t2.join();
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(forever.result.load(), 0);
  EXPECT_EQ(timed.result.load(), 0);
  EXPECT_EQ(asserts.Count("Destroying Event which is being Wait()'ed for"), 1);
  EXPECT_EQ(asserts.Count("millisec != ~0U || result"), 1);  // only the wait for ever
  // The two reports counted above, both from the same source: one from the destruction, one from
  // the endless wait.
  EXPECT_EQ(asserts.Count("core/common/unix/event_unix"), 2);
}

TEST(Event, DestroyWithoutWaitersLeavesTheEventUsable) {
  AssertRecorder asserts;
  Common::Event event(false, false);
  EXPECT_FALSE(event.Wait(1));  // creates the queue
  event.Destroy();
  // The queue is gone by now, and the event must still take a signal and hand it to a later wait.
  event.Set();
  EXPECT_TRUE(event.Wait(5));
  EXPECT_TRUE(asserts.Reports().empty());
}

// A waiter terminated in its wait leaves the queue; a signal it had been given is
// passed on rather than lost.
TEST(Event, TerminatedWaiterLeavesTheQueue) {
  Common::Event event(false, false);
  Common::Thread thread(
      [](void* e) -> std::uint32_t { return static_cast<Common::Event*>(e)->WaitForever(); },
      &event);
  ASSERT_TRUE(WaitUntil([&] { return event.QueuedWaiters() == 1; }));
  thread.Terminate();
  // Checked right after Terminate, which must not return while the dead thread is still queued.
  EXPECT_EQ(event.QueuedWaiters(), 0u);
  EXPECT_EQ(thread.GetExitCode(), Common::Thread::kNoExitCode);
  event.Set();
  EXPECT_TRUE(event.Wait(0)) << "the signal must not go to the terminated waiter";
}

}  // namespace
