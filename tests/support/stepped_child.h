// A child process stopped at every system call it makes, so that a test sees, at each
// moment, what another process would find while the child's work goes on (a file half made,
// a lock not yet taken): the work runs in a fork of the test, the test's check at each stop.
//
//   const test_support::SteppedRun run = test_support::StepEverySystemCall(
//       [&] { return MakeTheFile() ? 0 : 1; }, [&] { if (!Whole(path)) ++torn; });
//   if (!run.traced) GTEST_SKIP() << "this process may not trace its children here";
//   EXPECT_EQ(run.status, 0);
#pragma once

#include <functional>

namespace test_support {

struct SteppedRun {
  bool traced = false;  // false: this process may not trace its children (nothing ran)
  int stops = 0;        // the stops at which `atStop` ran
  int status = -1;      // the work's exit status, -1 when it did not exit by itself
};

// Runs `work` in a forked child, whose exit status is what it returns, and `atStop` in this
// process at each of the child's system-call stops while the child waits.
SteppedRun StepEverySystemCall(const std::function<int()>& work,
                               const std::function<void()>& atStop);

}  // namespace test_support
