// For tests only: the control-device request of the snapshot module goes to a function a
// test provides instead of ioctl(2), and the depmod result kept for the run is forgotten.
// The program never includes this header.
//
//   BlkshotIoctl previous = ReplaceBlkshotIoctl(&FakeIoctl);   // null: ioctl(2) again
//   ForgetDepmodResult();
#pragma once

using BlkshotIoctl = int (*)(int fd, unsigned long request, void* argument);

// Makes `function` the request call and returns the one used before.
BlkshotIoctl ReplaceBlkshotIoctl(BlkshotIoctl function);
void ForgetDepmodResult();
