/*
 * Swaps the function in the shared request slot, null selecting SystemBlkshotIoctl.
 */
#include "kmod/modules/modules_testing.h"

#include <utility>

BlkshotIoctl ReplaceBlkshotIoctl(BlkshotIoctl function) {
  return std::exchange(BlkshotIoctlSlot(), function != nullptr ? function : &SystemBlkshotIoctl);
}
