// The program's fixed waits (Common::Pause) recorded instead of slept while the recorder
// exists, so that code that waits can be tested at full speed.
//
//   test_support::PauseRecorder pauses;
//   StartService("tolvane_agent");
//   EXPECT_EQ(pauses.Pauses(), (std::vector<std::uint32_t>{2000}));
#pragma once

#include <cstdint>
#include <vector>

#include "core/time/pause_override.h"

namespace test_support {

class PauseRecorder {
 public:
  PauseRecorder();
  ~PauseRecorder();
  PauseRecorder(const PauseRecorder&) = delete;
  PauseRecorder& operator=(const PauseRecorder&) = delete;

  // The waits asked for since the recorder was made, in milliseconds.
  std::vector<std::uint32_t> Pauses() const;

 private:
  Common::PauseHook previous_;
};

}  // namespace test_support
