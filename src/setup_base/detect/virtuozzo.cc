#include "setup_base/detect/virtuozzo.h"

#include "setup_base/detect/system_detect.h"

bool IsVirtuozzoSystem() { return TestDefConfigFlag(LV_VIRTUOZZO | LV_VIRTUOZZO_LINUX); }
