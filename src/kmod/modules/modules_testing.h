// For tests only: the control-device request of the snapshot module goes to a function a
// test provides instead of ioctl(2); the run's reset puts ioctl(2) back. The definition is
// in the kernel-module library's test hooks, which the program does not link.
//
//   BlkshotIoctl previous = ReplaceBlkshotIoctl(&FakeIoctl);   // null: ioctl(2) again
#pragma once

#include "kmod/modules/blkshot_impl.h"

// Makes `function` the request call and returns the one used before.
BlkshotIoctl ReplaceBlkshotIoctl(BlkshotIoctl function);
