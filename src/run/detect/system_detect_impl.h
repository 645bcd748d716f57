// Inside the detection: the run's record of the detected system, which the test hooks of
// system_detect_override.h fill or empty.
#pragma once

#include "run/detect/system_detect.h"

struct DetectedSystem {
  SystemInfo info;
  bool filled = false;
};

DetectedSystem& DetectedSystemRecord();
