// Inside the program's fixed waits: the hook that takes a wait instead of the clock, which
// the test hooks of pause_override.h set.
#pragma once

#include <atomic>
#include <cstdint>

namespace Common {

using PauseHook = void (*)(std::uint32_t milliseconds);

std::atomic<PauseHook>& PauseHookSlot();

}  // namespace Common
