#include "setup_base/detect/virtuozzo.h"

#include "setup_base/detect/system_detect.h"

bool IsVirtuozzoSystem() { return TestDefConfigFlag(LV_VIRTUOZZO | LV_VIRTUOZZO_LINUX); }

// No SDK version of a Virtuozzo host is read yet: every host counts as supported until the
// prerequisite checks tell the versions apart.
bool IsVirtuozzoSdkUnsupported() { return false; }
