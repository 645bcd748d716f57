// Inside the calendar value: how many of the next mktime/timegm conversions count as
// failed, which the test hooks of datetime_testing.h set.
#pragma once

#include <atomic>

namespace Common {

std::atomic<int>& FailingConversions();

}  // namespace Common
