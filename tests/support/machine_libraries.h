// The machine's popt and newt in the run-time library loader's table, as the setup program
// loads them before it parses its options or opens the screen: for tests that parse
// options or draw inside the test binary. Header-only: the test that includes it links the
// library of the run (mv_run).
//
//   test_support::LoadMachinePoptAndNewt();   // then ParseSetupOptionsInto(...)
#pragma once

#include "run/loader/library_loader.h"

namespace test_support {

// Loads each once per process; false when the machine lacks one of them.
inline bool LoadMachinePoptAndNewt() {
  static const bool loaded =
      TryLoadLibraryList(kMachinePoptNames) && TryLoadLibraryList(kMachineNewtNames);
  return loaded;
}

}  // namespace test_support
