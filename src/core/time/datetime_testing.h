// For tests only: the next `count` mktime/timegm conversions count as failed, as they do
// in C libraries with a narrower range, so that the own day arithmetic takes over. The
// definition is in the core's test hooks; the run's reset sets the count back to 0.
//
//   Common::DatetimeTesting::FailNextConversions(1);
#pragma once

namespace Common::DatetimeTesting {

void FailNextConversions(int count);

}  // namespace Common::DatetimeTesting
