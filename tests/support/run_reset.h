// The one reset of the tests: every value a run keeps (the options, the report, the
// installer objects, consents and other once-per-run answers, the command runner, the
// operator, the system paths and the pause hook, the flags) goes back to its start, and
// the registry's places point where nothing can be created unless the test binary runs
// inside the overlay sandbox. A value registers its own reset where it is declared
// (core/base/run_value.h); nothing here names them.
//
//   class MyTest : public ::testing::Test {
//     test_support::FreshRun run_;   // first member: reset before the others are made
//     test_support::RecordingRunner runner_;
//   };
#pragma once

namespace test_support {

void ResetRun();

// Resets the run when it is made and again when it goes; as a fixture's first member (or
// base) it runs before the other members set anything and after they have put it back.
class FreshRun {
 public:
  FreshRun() { ResetRun(); }
  ~FreshRun() { ResetRun(); }
  FreshRun(const FreshRun&) = delete;
  FreshRun& operator=(const FreshRun&) = delete;
};

}  // namespace test_support
