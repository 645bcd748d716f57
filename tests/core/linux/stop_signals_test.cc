// The stop signals of a run: the handler only notes the signal, a fixed wait ends early and
// throws at its end, a pending one throws where a step begins but never while an error is
// on its way out or on another thread, and a signal the program was started ignoring stays
// ignored.
#include "core/linux/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/time/pause.h"
#include "support/run_reset.h"

namespace {

using Clock = std::chrono::steady_clock;

class StopSignals : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
};

// What one way of reaching a check point does with a pending signal.
int SignalThrownBy(const std::function<void()>& step) {
  try {
    step();
  } catch (const Common::RunStopped& stop) {
    return stop.Signal();
  }
  return 0;
}

TEST_F(StopSignals, EachEndsAPauseEarlyAndIsThrownWithItsNumber) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    test_support::ResetRun();
    Common::CatchStopSignals();
    std::thread sender([signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(getpid(), signal);
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SignalThrownBy([] { Common::Pause(20000); }), signal);
    sender.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Common::PendingStopSignal(), signal);
  }
  EXPECT_EQ(Common::StopSignalName(SIGINT), "SIGINT");
  EXPECT_EQ(Common::StopSignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(Common::StopSignalName(SIGHUP), "SIGHUP");
}

TEST_F(StopSignals, APendingOneStopsTheNextStepAndKeepsTheFirstSignal) {
  Common::CatchStopSignals();
  EXPECT_EQ(SignalThrownBy([] { Common::ThrowIfStopSignalled(); }), 0);
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_EQ(SignalThrownBy([] { Common::ThrowIfStopSignalled(); }), SIGHUP);
  // Still pending: every later step stops too.
  EXPECT_EQ(SignalThrownBy([] { Common::Pause(0); }), SIGHUP);
  pollfd entry{Common::StopSignalFd(), POLLIN, 0};
  EXPECT_EQ(poll(&entry, 1, 0), 1);
}

// The clean-up of an error (a record written in its handler, a destructor while it
// unwinds) goes on; the run ends through the error in flight.
struct ChecksWhileUnwinding {
  bool* thrown;
  ~ChecksWhileUnwinding() {
    try {
      Common::ThrowIfStopSignalled();
    } catch (const Common::RunStopped&) {
      *thrown = true;
    }
  }
};

TEST_F(StopSignals, NothingIsThrownWhileAnErrorIsHandledOrUnwinds) {
  Common::CatchStopSignals();
  raise(SIGINT);
  bool inHandler = false;
  try {
    throw std::runtime_error("failed step");
  } catch (const std::runtime_error&) {
    inHandler = SignalThrownBy([] { Common::ThrowIfStopSignalled(); }) != 0;
  }
  EXPECT_FALSE(inHandler);
  bool inDestructor = false;
  try {
    ChecksWhileUnwinding check{&inDestructor};
    throw std::runtime_error("failed step");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(inDestructor);
}

TEST_F(StopSignals, OtherThreadsNeitherThrowNorWaitForIt) {
  Common::CatchStopSignals();
  raise(SIGTERM);
  int thrown = -1;
  Clock::duration waited{};
  std::thread other([&] {
    thrown = SignalThrownBy([] { Common::ThrowIfStopSignalled(); });
    const Clock::time_point start = Clock::now();
    Common::WaitUnlessStopSignalled(200);
    waited = Clock::now() - start;
  });
  other.join();
  EXPECT_EQ(thrown, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(200));
}

// A wait of another thread for a descriptor and the stop signals.
class OtherThreadsWait {
 public:
  OtherThreadsWait(int fd, unsigned milliseconds)
      : thread_([this, fd, milliseconds] {
          const Clock::time_point start = Clock::now();
          end_ = Common::WaitForStopSignalOr(fd, milliseconds);
          waited_ = Clock::now() - start;
        }) {}
  // Waits for the thread: how the wait ended.
  Common::WaitEnd End() {
    thread_.join();
    return end_;
  }
  Clock::duration Waited() const { return waited_; }

 private:
  Common::WaitEnd end_ = Common::WaitEnd::kTimeUp;
  Clock::duration waited_{};
  std::thread thread_;
};

// A wait that something else ends as well sees the signal on every thread; its own
// descriptor ends it too, and the time does when neither comes.
TEST_F(StopSignals, AWaitOfAnyThreadEndsWithTheSignalItsDescriptorOrTheTime) {
  Common::CatchStopSignals();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  OtherThreadsWait timed(ends[0], 150);
  EXPECT_EQ(timed.End(), Common::WaitEnd::kTimeUp);
  EXPECT_GE(timed.Waited(), std::chrono::milliseconds(150));

  OtherThreadsWait woken(ends[0], 20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  EXPECT_EQ(woken.End(), Common::WaitEnd::kReadable);
  EXPECT_LT(woken.Waited(), std::chrono::seconds(5));
  char byte;
  ASSERT_EQ(read(ends[0], &byte, 1), 1);

  OtherThreadsWait stopped(ends[0], 20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(getpid(), SIGTERM);
  EXPECT_EQ(stopped.End(), Common::WaitEnd::kStopSignal);
  EXPECT_LT(stopped.Waited(), std::chrono::seconds(5));

  // Pending, it wins over a readable descriptor and ends the wait before it begins.
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  EXPECT_EQ(Common::WaitForStopSignalOr(ends[0], 20000), Common::WaitEnd::kStopSignal);
  close(ends[0]);
  close(ends[1]);
}

// nohup and the jobs of a shell without job control start the program with the signal
// ignored: it stays so.
TEST_F(StopSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  Common::CatchStopSignals();
  raise(SIGHUP);
  EXPECT_EQ(Common::PendingStopSignal(), 0);
  test_support::ResetRun();
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &before, nullptr);
}

TEST_F(StopSignals, ANewRunForgetsTheSignalAndGivesTheHandlersBack) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  Common::CatchStopSignals();
  raise(SIGTERM);
  test_support::ResetRun();
  EXPECT_EQ(Common::PendingStopSignal(), 0);
  EXPECT_EQ(Common::StopSignalFd(), -1);
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
