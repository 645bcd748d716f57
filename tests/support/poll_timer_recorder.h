// The waits of the device-authorization poll recorded instead of waited while the recorder
// is installed: each wait is noted and moves the recorder's clock on by its length, and
// still ends as "stopped" when the stop event is set (an action run at a given wait may
// set it). Header only: the including test links mv_registration.
//
//   test_support::PollTimerRecorder timer;
//   PollDeviceAuthorizationResult(api, id, code, 5, 600, stop, status, token);
//   EXPECT_EQ(timer.Waits(), (std::vector<std::uint32_t>{5000, 5000}));
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "registration/server_api/poll_timer.h"

namespace test_support {

class PollTimerRecorder final : public Registration::PollTimer {
 public:
  PollTimerRecorder() : previous_(Install(this)) {}
  ~PollTimerRecorder() override { Install(previous_); }
  PollTimerRecorder(const PollTimerRecorder&) = delete;
  PollTimerRecorder& operator=(const PollTimerRecorder&) = delete;

  // Runs `action` (with the stop event) when the wait of index `wait` (from 0) begins.
  void AtWait(std::size_t wait, std::function<void(Common::Event&)> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_[wait] = std::move(action);
  }

  std::vector<std::uint32_t> Waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  std::uint64_t Now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }

  bool WaitForStop(Common::Event& stop, std::uint32_t milliseconds) override {
    std::function<void(Common::Event&)> action;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = actions_.find(waits_.size());
      if (found != actions_.end()) action = found->second;
      waits_.push_back(milliseconds);
    }
    if (action) action(stop);
    if (stop.Wait(0)) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += milliseconds;
    return false;
  }
  std::uint64_t NowMilliseconds() override { return Now(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> waits_;
  std::map<std::size_t, std::function<void(Common::Event&)>> actions_;
  std::uint64_t now_ = 1000000;
  Registration::PollTimer* previous_;
};

}  // namespace test_support
