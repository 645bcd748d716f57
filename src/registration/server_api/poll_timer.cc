#include "registration/server_api/poll_timer.h"

#include <atomic>
#include <chrono>

namespace Registration {
namespace {

class SteadyTimer final : public PollTimer {
 public:
  bool WaitForStop(Common::Event& stop, std::uint32_t milliseconds) override {
    return stop.Wait(milliseconds);
  }
  std::uint64_t NowMilliseconds() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

SteadyTimer g_steady;
std::atomic<PollTimer*> g_current{nullptr};

}  // namespace

PollTimer& PollTimer::Current() {
  PollTimer* timer = g_current.load();
  return timer != nullptr ? *timer : g_steady;
}

PollTimer* PollTimer::Install(PollTimer* timer) { return g_current.exchange(timer); }

}  // namespace Registration
