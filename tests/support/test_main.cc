// The main function of every test binary: the tests start from a fresh run, whose registry
// places point where nothing can be created (below /proc), so that a test that forgets its
// private registry root fails instead of writing /etc/Tolvane or a home directory. A test
// binary run inside the overlay sandbox (RunInSandbox marks it) keeps the real places.
#include <gtest/gtest.h>

#include "support/run_reset.h"

int main(int argc, char** argv) {
  test_support::ResetRun();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
