#include "core/time/pause.h"

#include <atomic>

#include "core/threads/thread.h"
#include "core/time/pause_override.h"

namespace Common {
namespace {

std::atomic<PauseHook> g_hook{nullptr};

}  // namespace

void Pause(std::uint32_t milliseconds) {
  if (const PauseHook hook = g_hook.load()) {
    hook(milliseconds);
    return;
  }
  SleepMilliseconds(milliseconds);
}

PauseHook SetPauseHook(PauseHook hook) { return g_hook.exchange(hook); }

}  // namespace Common
