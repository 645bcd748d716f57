/*
 * Swaps the hook in one atomic step, so no concurrent change is lost.
 */
#include "core/time/pause_override.h"

namespace Common {

PauseHook SetPauseHook(PauseHook hook) { return PauseHookSlot().exchange(hook); }

}  // namespace Common
