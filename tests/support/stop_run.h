// A run that a stop signal reaches, for the tests of the waits it must end: a fresh run
// (test_support::FreshRun) whose stop signals are caught on the test's thread, as the entry
// catches them on the run's, and a signal sent to the process from a thread of its own once
// a condition holds. The run's state, the signal's handlers and the pending signal with it,
// goes back when the object goes.
//
//   class Stops : public testing::Test {
//    protected:
//     test_support::StopRun run_;   // the first member
//   };
//   run_.SignalWhen(SIGTERM, [&] { return service_.RequestsTo("GET", "/id").size() == 1; });
//   EXPECT_THROW(front.GetId(), Common::RunStopped);
//   EXPECT_LT(run_.SinceSignal(), test_support::StopRun::kPromptly);
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/linux/stop_signals.h"
#include "support/run_reset.h"

namespace test_support {

class StopRun {
 public:
  using Clock = std::chrono::steady_clock;
  // Far below the waits and time-outs the tests give (half a minute and more), above the
  // second libcurl may take to ask whether to go on, on a loaded machine.
  static constexpr std::chrono::seconds kPromptly{3};

  StopRun() { Common::CatchStopSignals(); }
  ~StopRun() {
    if (sender_.joinable()) sender_.join();
  }
  StopRun(const StopRun&) = delete;
  StopRun& operator=(const StopRun&) = delete;

  // Sends `signal` to the process once `ready` holds (asked every 10 ms, for a minute at
  // most); once per run.
  void SignalWhen(int signal, std::function<bool()> ready) {
    sender_ = std::thread([this, signal, ready = std::move(ready)] {
      for (int i = 0; i < 6000 && !ready(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      sent_.store(Clock::now().time_since_epoch().count());
      kill(getpid(), signal);
    });
  }
  // Sends `signal` after `delay`.
  void SignalAfter(int signal, Clock::duration delay) {
    const Clock::time_point at = Clock::now() + delay;
    SignalWhen(signal, [at] { return Clock::now() >= at; });
  }
  // Since the signal was sent; the whole epoch of the clock while it was not.
  Clock::duration SinceSignal() const {
    return Clock::now() - Clock::time_point(Clock::duration(sent_.load()));
  }

 private:
  FreshRun fresh_;
  std::atomic<Clock::rep> sent_{0};
  std::thread sender_;
};

}  // namespace test_support
