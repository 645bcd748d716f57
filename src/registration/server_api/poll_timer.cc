/*
 * Supplies a steady clock and a wait on a stop event behind a slot where another timer can be
 * installed.
 */
#include "registration/server_api/poll_timer.h"

#include <chrono>

#include "core/base/replaceable.h"
#include "core/base/run_value.h"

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
// Built on g_steady, which must therefore be declared first: objects of one source file are
// initialised in the order of their declaration.
Common::Replaceable<PollTimer> g_timer(g_steady);
const Common::RunValue kTimer([] { g_timer.Install(nullptr); });

}  // namespace

PollTimer& PollTimer::Current() { return g_timer.Current(); }

PollTimer* PollTimer::Install(PollTimer* timer) { return g_timer.Install(timer); }

}  // namespace Registration
