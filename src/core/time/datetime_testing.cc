/*
 * Sets the count that Convert runs down, replacing what was left of it.
 */
#include "core/time/datetime_testing.h"

#include "core/time/datetime_conversions_impl.h"

namespace Common::DatetimeTesting {

void FailNextConversions(int count) { FailingConversions().store(count); }

}  // namespace Common::DatetimeTesting
