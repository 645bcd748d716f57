// Stand-in for distribution detection until the def_config detection is built: no system
// is recognised, so no flag is set. Replace this file with the detection.
#include "setup_base/detect/system_detect.h"

bool TestDefConfigFlag(std::uint32_t) { return false; }

const char* GetDetectedSystemName() { return nullptr; }
