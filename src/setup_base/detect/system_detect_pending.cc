// Stand-in for distribution detection until the def_config detection is built: no system
// is recognised, so no flag is set unless a test sets them, and no Virtuozzo SDK is known.
// Replace this file with the detection.
#include "setup_base/detect/system_detect.h"
#include "setup_base/detect/system_detect_override.h"
#include "setup_base/detect/virtuozzo.h"

namespace {

std::uint32_t g_flags = 0;

}  // namespace

bool TestDefConfigFlag(std::uint32_t mask) { return (g_flags & mask) != 0; }

const char* GetDetectedSystemName() { return nullptr; }

void SetDefConfigFlagsForTesting(std::uint32_t flags) { g_flags = flags; }

bool IsVirtuozzoSdkUnsupported() { return false; }
