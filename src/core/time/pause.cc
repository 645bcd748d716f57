/*
 * Sends a wait to the installed hook or, without one, to the real wait, with a stop check on both
 * sides.
 */
#include "core/time/pause.h"

#include "core/base/run_value.h"
#include "core/linux/stop_signals.h"
#include "core/time/pause_impl.h"

namespace Common {
namespace {

const RunValue kHook([] { PauseHookSlot().store(nullptr); });

}  // namespace

std::atomic<PauseHook>& PauseHookSlot() {
  static std::atomic<PauseHook> hook{nullptr};
  return hook;
}

void Pause(std::uint32_t milliseconds) {
  ThrowIfStopSignalled();
  if (const PauseHook hook = PauseHookSlot().load()) {
    hook(milliseconds);
  } else {
    WaitUnlessStopSignalled(milliseconds);
  }
  // Catches a stop signal that arrived during the wait, which would otherwise pass unnoticed.
  ThrowIfStopSignalled();
}

}  // namespace Common
