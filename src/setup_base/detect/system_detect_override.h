// Test-only: the def_config flags of the detected system set directly, so that code that
// tests a flag can be tried with and without it. The program never includes this header.
//
//   SetDefConfigFlagsForTesting(LV_NO_OSTREL);
//   ...
//   SetDefConfigFlagsForTesting(0);
#pragma once

#include <cstdint>

void SetDefConfigFlagsForTesting(std::uint32_t flags);
