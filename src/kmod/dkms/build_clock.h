// The clock of the module build's progress estimate: milliseconds on a clock that never
// goes back. Tests install a clock of their own so that the percentages the build window
// shows follow from the build's output alone.
//
//   const std::uint64_t start = BuildClock::Current().NowMilliseconds();
#pragma once

#include <cstdint>

class BuildClock {
 public:
  virtual ~BuildClock() = default;
  // Milliseconds since an arbitrary start.
  virtual std::uint64_t NowMilliseconds() = 0;

  // The steady clock unless another one was installed.
  static BuildClock& Current();
  // Makes `clock` current (null: the steady clock again); returns the previous one. A new
  // run puts the steady clock back.
  static BuildClock* Install(BuildClock* clock);
};
