// The clock and the waits of the device-authorization poll: the poll waits the server's
// interval on the caller's stop event, so that a cancel is seen at once, and measures the
// code's lifetime on a clock that never goes back. Tests install a timer that records the
// waits and moves a clock of its own, and still ends a wait when the event is set.
//
//   if (Registration::PollTimer::Current().WaitForStop(stop, 5000)) return
//   DeviceAuthorizationStatus::Stopped;
#pragma once

#include <cstdint>

#include "core/threads/event.h"

namespace Registration {

class PollTimer {
 public:
  virtual ~PollTimer() = default;
  // Waits up to `milliseconds` for `stop`; true when it was set.
  virtual bool WaitForStop(Common::Event& stop, std::uint32_t milliseconds) = 0;
  // Milliseconds since an arbitrary start.
  virtual std::uint64_t NowMilliseconds() = 0;

  // The timer of the process: the event's own wait and the steady clock unless another
  // one was installed.
  static PollTimer& Current();
  // Makes `timer` current (null: the built-in one again); returns the previous one.
  static PollTimer* Install(PollTimer* timer);
};

}  // namespace Registration
