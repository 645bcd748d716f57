// Test-only access to the detection record: a test forgets the detected system so that
// the next request detects again (for instance below another detection root), or sets the
// def_config flags (or the whole record) directly so that code that tests a flag or the
// system id can be tried with and without it. The definitions are in the test hooks of the
// library of the run (mv_run_hooks), which the program does not link.
//
//   test_support::ScopedSystemPath root(Common::SystemPath::kDetectRoot, dir.path());
//   ForgetDetectedSystem();
//   EXPECT_TRUE(TestDefConfigFlag(LV_USE_YUM_INSTALL));
//   SetDefConfigFlagsForTesting(LV_NO_OSTREL);
#pragma once

#include <cstdint>

#include "run/detect/system_detect.h"

// The record counts as not filled again.
void ForgetDetectedSystem();
// The record counts as filled, with no system id and these flags.
void SetDefConfigFlagsForTesting(std::uint32_t flags);
// The record counts as filled with this one (system id, flags, kernel release).
void SetDetectedSystemForTesting(const SystemInfo& info);
