// Closing every descriptor from a number upwards in a freshly forked child,
// before exec. One close_range(2) call where the kernel has it; otherwise the
// open descriptors listed in /proc/self/fd, then (no /proc) every number up to
// the descriptor limit. Async-signal-safe: no allocation.
//
//   if (pid == 0) { dup2(...); CloseDescriptorsFrom(3); execve(...); }
#pragma once

void CloseDescriptorsFrom(int first);
