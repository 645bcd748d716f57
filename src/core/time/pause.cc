#include "core/time/pause.h"

#include "core/base/run_value.h"
#include "core/threads/thread.h"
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
  if (const PauseHook hook = PauseHookSlot().load()) {
    hook(milliseconds);
    return;
  }
  SleepMilliseconds(milliseconds);
}

}  // namespace Common
