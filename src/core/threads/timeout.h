// The time-out convention of every wait in the program: milliseconds, with all
// ones meaning "wait for ever".
//
//   if (!event.Wait(Common::kWaitForever)) ...;   // same as event.WaitForever()
#pragma once

#include <cstdint>

namespace Common {

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

}  // namespace Common
