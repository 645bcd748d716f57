// Test-only hook of Common::Pause: while a hook is installed the waits go to it instead of
// the clock (test support records them). The program never includes this header.
//
//   Common::PauseHook previous = Common::SetPauseHook(&Record);
//   ...
//   Common::SetPauseHook(previous);
#pragma once

#include <cstdint>

namespace Common {

using PauseHook = void (*)(std::uint32_t milliseconds);

// Installs `hook` (null: really wait again) and returns the hook installed before.
PauseHook SetPauseHook(PauseHook hook);

}  // namespace Common
