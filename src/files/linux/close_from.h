// Closing every descriptor from 3 upwards in a freshly forked child, before
// exec: one close_range(2) call where the kernel has it; otherwise the open
// descriptors listed in /proc/self/fd; without /proc every number up to the
// descriptor limit. Async-signal-safe: no allocation.
//
//   if (pid == 0) { dup2(...); CloseDescriptorsFrom3(status_fd); execve(...); }
#pragma once

// Closes every descriptor >= 3 except `keep` (-1: keep none).
void CloseDescriptorsFrom3(int keep = -1);
