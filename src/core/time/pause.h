// Fixed waits of the program, such as the time a freshly started service is given before
// its status is asked. They go through Pause so that tests can record them instead of
// sleeping (core/time/pause_override.h, which the program never includes). A stop signal
// (core/linux/stop_signals.h) ends a wait of the run's thread early: Pause then throws
// Common::RunStopped, as it does when one is pending before the wait.
//
//   Common::Pause(2000);   // two seconds, resumed after other signals
#pragma once

#include <cstdint>

namespace Common {

void Pause(std::uint32_t milliseconds);

}  // namespace Common
