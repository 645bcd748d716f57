/*
 * Checks the life of a thread object: start, plain and timed waits, termination from either side,
 * and destruction without a wait. Two observations recur. The native handle is zero once there is
 * nothing left to join, and the exit code keeps a reserved value until the function has returned.
 * Thread bodies share a small struct of events and counters with the test, which steers and
 * observes them through it. The remaining tests cover the signal mask, priorities and a sleep that
 * signals interrupt.
 */
#include "core/threads/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/threads/event.h"
#include "core/threads/threads_test_util.h"

namespace {

using threads_test::AssertRecorder;
using threads_test::ElapsedMs;
using threads_test::WaitUntil;

// Goes through uintptr_t because a pointer may be wider than the 32-bit result.
std::uint32_t ReturnArgument(void* argument) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
}

// The body waits for `go`, then returns 7; `unwound` counts destructors run on the
// way out of a terminated body.
struct Body {
  Common::Event go{true, false};
  Common::Event done{true, false};
  std::atomic<int> unwound{0};
  std::atomic<bool> after_terminate{false};
  // Filled in by the test after construction, since the body can start running before the test has
  // the thread's address to hand over.
  std::atomic<Common::Thread*> self{nullptr};

  // Its destructor runs on a normal return as well as when the stack is unwound, so the count
  // shows that a terminated body was cleaned up and not just stopped.
  struct CountOnExit {
    std::atomic<int>& n;
    ~CountOnExit() { ++n; }
  };

  static std::uint32_t WaitForGo(void* raw) {
    auto* body = static_cast<Body*>(raw);
    CountOnExit count{body->unwound};
    body->go.WaitForever();
    // Set before the return, so a test that has seen it cannot yet assume that the thread has
    // ended.
    body->done.Set();
    return 7;
  }
  static std::uint32_t TerminateItself(void* raw) {
    auto* body = static_cast<Body*>(raw);
    CountOnExit count{body->unwound};
    while (body->self.load() == nullptr) Common::SleepMilliseconds(1);
    body->self.load()->Terminate();
    // Reached only if Terminate returned to its caller, which it must not do here.
    body->after_terminate.store(true);
    return 7;
  }
  static std::uint32_t SleepLong(void* raw) {
    CountOnExit count{static_cast<Body*>(raw)->unwound};
    // Far longer than the test allows, so only a termination can end this body in time.
    Common::SleepMilliseconds(60000);
    return 7;
  }
};

TEST(Thread, RunsTheFunctionAndKeepsItsExitCode) {
  Common::Thread thread(&ReturnArgument, reinterpret_cast<void*>(std::uintptr_t{42}));
  // Still non-zero even if the function has already returned, because only a wait gives the handle
  // up.
  EXPECT_NE(thread.NativeHandle(), pthread_t{0});
  thread.Wait();
  EXPECT_EQ(thread.GetExitCode(), 42u);
  EXPECT_EQ(thread.NativeHandle(), pthread_t{0});
  thread.Wait();  // nothing left to join: returns at once
}

struct TimedWaitCase {
  const char* name;
  bool finish_first;  // the body may finish before the timed wait starts
  std::uint32_t ms;
  bool expected;
};

class ThreadTimedWait : public testing::TestWithParam<TimedWaitCase> {};

// A true answer means that the thread was joined as well as finished. After a false one it is left
// untouched, so the test can release it and join it with a later Wait.
TEST_P(ThreadTimedWait, AnswersWhetherTheThreadFinished) {
  const TimedWaitCase& c = GetParam();
  Body body;
  Common::Thread thread(&Body::WaitForGo, &body);
  if (c.finish_first) {
    body.go.Set();
    ASSERT_TRUE(body.done.Wait(2000));
  }
  const auto start = std::chrono::steady_clock::now();
  if (c.finish_first && c.ms == 0) {
    // The body sets `done` just before it returns: a wait without time-out may still find
    // it running for a moment, and answers true once it has ended.
    EXPECT_TRUE(WaitUntil([&] { return thread.Wait(0); }));
  } else {
    EXPECT_EQ(thread.Wait(c.ms), c.expected);
  }
  if (c.expected) {
    EXPECT_EQ(thread.NativeHandle(), pthread_t{0}) << "joined";
    EXPECT_EQ(thread.GetExitCode(), 7u);
  } else {
    // A wait that gave up must have used its time, less 5 ms of slack. For a time-out of 0 the
    // bound is negative and holds trivially.
    EXPECT_GE(ElapsedMs(start), static_cast<long>(c.ms) - 5);
    EXPECT_NE(thread.NativeHandle(), pthread_t{0});
    EXPECT_EQ(thread.GetExitCode(), Common::Thread::kNoExitCode);
    // The body must be let go before the plain Wait, which has no time-out and would otherwise
    // never return.
    body.go.Set();
    thread.Wait();  // a later Wait still joins
    EXPECT_EQ(thread.GetExitCode(), 7u);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadTimedWait,
                         testing::Values(TimedWaitCase{"Finished", true, 2000, true},
                                         TimedWaitCase{"FinishedZeroTimeOut", true, 0, true},
                                         TimedWaitCase{"StillRunning", false, 40, false},
                                         TimedWaitCase{"StillRunningZeroTimeOut", false, 0, false}),
                         [](const auto& info) { return info.param.name; });

// The sanitizer's shadow memory does not fit under an address-space cap, so the sanitizer
// build has no such case rather than a skipped one.
#if !defined(__SANITIZE_ADDRESS__)
// Address space is capped in a child process until no thread stack fits, so that the
// thread cannot be created; a timed wait for it then runs out.
void WaitForAThreadThatCouldNotStart() {
  long vmKib = 0;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    // Lines of another form do not match and leave the value alone, so it stays 0 only if the size
    // was not found.
    std::sscanf(line, "VmSize: %ld kB", &vmKib);
  }
  if (status != nullptr) std::fclose(status);
  // Leaves 1024 KiB above the present size, in bytes: 200000 KiB would give a cap of 201024 * 1024
  // = 205848576.
  const rlim_t cap = static_cast<rlim_t>(vmKib + 1024) * 1024;
  const rlimit limit{cap, cap};
  // Each way of going wrong has its own exit code: 3 if the cap could not be set, 4 if the thread
  // was created after all, 5 if the wait gave a wrong answer or returned too soon.
  if (vmKib == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  Common::Thread thread(&ReturnArgument, nullptr);
  if (thread.NativeHandle() != pthread_t{0}) std::_Exit(4);
  const auto start = std::chrono::steady_clock::now();
  const bool finished = thread.Wait(30);
  // Ends the child at once, without running destructors or exit handlers.
  std::_Exit(!finished && ElapsedMs(start) >= 25 ? 0 : 5);
}

TEST(ThreadDeathTest, TimedWaitForAThreadNeverCreatedIsFalse) {
  // Runs in a child process, because the lowered limit would otherwise stay in force for the tests
  // that follow.
  EXPECT_EXIT(WaitForAThreadThatCouldNotStart(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(Thread, TimedWaitForeverJoins) {
  Body body;
  Common::Thread thread(&Body::WaitForGo, &body);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    body.go.Set();
  });
  // The endless value is also accepted by the timed form, which then answers true after joining.
  EXPECT_TRUE(thread.Wait(Common::kWaitForever));
  release.join();
  EXPECT_EQ(thread.GetExitCode(), 7u);
}

TEST(Thread, TerminateFromInsideEndsTheThread) {
  Body body;
  Common::Thread thread(&Body::TerminateItself, &body);
  // The body polls for this pointer, so nothing is terminated before it is stored.
  body.self.store(&thread);
  thread.Wait();
  EXPECT_FALSE(body.after_terminate.load());
  EXPECT_EQ(body.unwound.load(), 1) << "the body's stack is unwound";
  // A terminated thread has no result, so the 7 its body would have returned must not appear.
  EXPECT_EQ(thread.GetExitCode(), Common::Thread::kNoExitCode);
}

TEST(Thread, TerminateFromOutsideCancelsAndJoins) {
  Body body;
  Common::Thread thread(&Body::SleepLong, &body);
  const auto start = std::chrono::steady_clock::now();
  thread.Terminate();
  // The body sleeps for 60 seconds, so a quick return shows that the sleep itself was cut short.
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(body.unwound.load(), 1);
  EXPECT_EQ(thread.NativeHandle(), pthread_t{0});
  EXPECT_EQ(thread.GetExitCode(), Common::Thread::kNoExitCode);
  // Terminate has already joined the thread, so even a wait without a time-out finds it finished.
  EXPECT_TRUE(thread.Wait(0));
  thread.Terminate();  // finished: nothing more
}

TEST(Thread, TerminateAfterTheBodyReturnedKeepsTheExitCode) {
  Body body;
  // Set beforehand, so the body runs straight through to its return.
  body.go.Set();
  Common::Thread thread(&Body::WaitForGo, &body);
  // Polls the exit code because a Wait would join the thread, and the case needs one that has
  // returned but is not yet joined.
  ASSERT_TRUE(WaitUntil([&] { return thread.GetExitCode() == 7u; }));
  // Comes too late to take effect and must not replace the 7 with the code for no result.
  thread.Terminate();
  thread.Wait();
  EXPECT_EQ(thread.GetExitCode(), 7u);
}

TEST(Thread, DestroyedUnwaitedIsReportedAndDetached) {
  AssertRecorder asserts;
  static Body body;  // outlives the test: the detached thread still uses it on its way out
  { Common::Thread thread(&Body::WaitForGo, &body); }
  EXPECT_EQ(asserts.Count("Wait() not called for destroying thread."), 1);
  // Only now can the body go on, so it was certainly still running when its thread object was
  // destroyed.
  body.go.Set();  // the detached thread still runs to its end
  EXPECT_TRUE(body.done.Wait(2000));
}

TEST(Thread, WaitFromTheThreadItselfIsReported) {
  AssertRecorder asserts;
  std::atomic<Common::Thread*> published{nullptr};
  {
    Common::Thread thread(
        [](void* raw) -> std::uint32_t {
          auto* self = static_cast<std::atomic<Common::Thread*>*>(raw);
          while (self->load() == nullptr) Common::SleepMilliseconds(1);
          // Waiting for itself could never end, so the call must report the mistake and return for
          // the body to reach its result of 3.
          self->load()->Wait();
          return 3;
        },
        &published);
    published.store(&thread);
    ASSERT_TRUE(WaitUntil([&] { return thread.GetExitCode() == 3u; }));
    EXPECT_EQ(asserts.Count("Data->Handle != pthread_self()"), 1);
    // The handle is already gone, so neither the Wait below nor the destructor has a thread to
    // join.
    EXPECT_EQ(thread.NativeHandle(), pthread_t{0});
    thread.Wait();  // returns at once
  }
  // Checked outside the block so that the destructor has already run.
  EXPECT_EQ(asserts.Reports().size(), 1u) << "no second report at destruction";
}

TEST(Thread, RunsWithEverySignalBlocked) {
  Common::Thread thread(
      [](void*) -> std::uint32_t {
        sigset_t mask;
        // With a null set the call changes nothing and only reads the current mask.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        int blocked = 0;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGCHLD, SIGPIPE}) {
          blocked += sigismember(&mask, sig);
        }
        return static_cast<std::uint32_t>(blocked);
      },
      nullptr);
  thread.Wait();
  // One for each of the six signals tested, so a lower number means that some were left open.
  EXPECT_EQ(thread.GetExitCode(), 6u);
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  // Blocking must reach the new thread alone; a mask left behind would stop the creator from
  // receiving signals too.
  EXPECT_EQ(sigismember(&mine, SIGUSR1), 0) << "the creator's mask is restored";
}

// Under the time-sharing policy the range is [0, 0]: every level reads back as
// the lowest, and a refused value (-1 for "below normal") changes nothing.
TEST(Thread, PrioritiesUnderTimeSharing) {
  AssertRecorder asserts;
  Body body;
  Common::Thread thread(&Body::WaitForGo, &body);
  int policy = 0;
  sched_param param{};
  ASSERT_EQ(pthread_getschedparam(thread.NativeHandle(), &policy, &param), 0);
  // The expected values hold for this policy only, and a test process may inherit another.
  if (policy != SCHED_OTHER) GTEST_SKIP() << "test thread not under SCHED_OTHER";
  for (int level : {Common::Thread::kHighest, Common::Thread::kBelowNormal, Common::Thread::kNormal,
                    Common::Thread::kLowest, 9}) {
    thread.SetPriority(level);
    EXPECT_EQ(thread.GetPriority(), Common::Thread::kLowest) << "level " << level;
  }
  body.go.Set();
  thread.Wait();
  // With no thread left to ask, the answer is the normal level and not the lowest one read while
  // it ran.
  EXPECT_EQ(thread.GetPriority(), Common::Thread::kNormal) << "finished";
  EXPECT_TRUE(asserts.Reports().empty());
}

// Does nothing, but being installed it lets the signal interrupt a sleep instead of ending the
// process.
void NoteSignal(int) {}

TEST(SleepMilliseconds, SleepsTheWholeTimeThroughSignals) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = &NoteSignal;  // no SA_RESTART: the sleep is interrupted
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  // Signals are aimed at this thread, since one sent to the process could be delivered to another
  // thread and miss the sleep.
  const pthread_t sleeper = pthread_self();
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread interrupter([&] {
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      // Asked again after the pause, because the sleep may have ended meanwhile.
      if (!stop.load()) pthread_kill(sleeper, SIGUSR1), ++sent;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  Common::SleepMilliseconds(150);
  const long elapsed = ElapsedMs(start);
  stop.store(true);
  // Joined before the old handler returns: a late SIGUSR1 under the default action would end the
  // process.
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  // The full time is required, so the sleep must go on for the remainder after each interruption.
  // With a signal about every 15 ms, one that gave up at the first would last roughly a tenth of
  // it.
  EXPECT_GE(elapsed, 150);
  EXPECT_GE(sent.load(), 1) << "the sleep was interrupted at least once";
}

}  // namespace
