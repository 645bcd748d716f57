// Test-only hook of Common::Pause: while a hook is installed the waits go to it instead of
// the clock (test support records them); the run's reset takes it away. The definition is
// in the core's test hooks, which the program does not link.
//
//   Common::PauseHook previous = Common::SetPauseHook(&Record);
//   ...
//   Common::SetPauseHook(previous);
#pragma once

#include "core/time/pause_impl.h"

namespace Common {

// Installs `hook` (null: really wait again) and returns the hook installed before.
PauseHook SetPauseHook(PauseHook hook);

}  // namespace Common
