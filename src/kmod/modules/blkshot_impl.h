// Inside the snapshot module's state query: the call that sends the control-device request,
// ioctl(2) unless the test hooks of modules_testing.h put another in its place.
#pragma once

using BlkshotIoctl = int (*)(int fd, unsigned long request, void* argument);

int SystemBlkshotIoctl(int fd, unsigned long request, void* argument);
BlkshotIoctl& BlkshotIoctlSlot();
