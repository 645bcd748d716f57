/*
 * Fills or clears the shared detection record by hand, so that DetectSystem returns a chosen
 * answer or has to detect anew.
 */
#include "run/detect/system_detect_override.h"

#include "run/detect/system_detect_impl.h"

void ForgetDetectedSystem() { DetectedSystemRecord() = DetectedSystem{}; }

void SetDetectedSystemForTesting(const SystemInfo& info) {
  DetectedSystem& detected = DetectedSystemRecord();
  detected.info = info;
  detected.filled = true;
}

void SetDefConfigFlagsForTesting(std::uint32_t flags) {
  SystemInfo info;
  info.flags = flags;
  SetDetectedSystemForTesting(info);
}
