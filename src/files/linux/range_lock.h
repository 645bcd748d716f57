// The process-wide descriptor and byte-range lock table. Every file of the file layer is
// opened, locked and closed through it, which gives byte-range locks one behaviour between
// the descriptors and threads of this process (share semantics, waiting queues) and
// towards other processes (a real fcntl or flock lock).
//
//   int fd = GetDescriptor(path, O_RDWR, 0);          // in place of open()
//   struct flock fl{}; fl.l_type = F_WRLCK; fl.l_whence = SEEK_SET; fl.l_len = 100;
//   if (LinuxExRangeLock(fd, F_SETLK, &fl) != 0) { /* errno: EAGAIN, ... */ }
//   LinuxExClose(fd);                                 // in place of close()
//
// A descriptor closed while other descriptors of its file still hold locks is parked (a
// real close would drop every lock of the process on that file) and handed out again to a
// later open of the same file and access mode.
#pragma once

#include <fcntl.h>

#include <string>

// A descriptor positioned at offset 0, or -1 with errno. Without O_CREAT, O_EXCL, O_TRUNC
// and O_APPEND in `flags`, a parked descriptor of the same file and access mode is reused.
int GetDescriptor(const char* path, int flags, unsigned mode);
// GetDescriptor of `name` relative to the directory descriptor `dirFd` (openat), always a
// new descriptor; `path`, the entry's full path, only tells the table where the file lies.
int GetDescriptorAt(int dirFd, const char* name, const char* path, int flags, unsigned mode);

// Locks (F_RDLCK, F_WRLCK) or unlocks (F_UNLCK) a range of a descriptor from GetDescriptor.
// `command` is F_SETLK (fail at once with EAGAIN) or F_SETLKW (wait); l_whence must be
// SEEK_SET; l_len 0 means to the end of the file. An unlock must name a range exactly as it
// was locked. 0, or -1 with errno.
int LinuxExRangeLock(int fd, int command, struct flock* lock);

// Gives back a descriptor from GetDescriptor, releasing every lock held through it.
// 0, or -1 with errno (EBADF for a descriptor the table did not hand out; it stays open).
int LinuxExClose(int fd);

// The trace level from LX_SUPP_LOG (read once): 0 unset or empty, 2 when it starts with
// 'f' or 'F' (every call), 1 otherwise (errors only). Traces go to standard error.
int LinuxExLogLevel();

// The path of a descriptor for traces ("(invalid fd)" when it cannot be read).
std::string GetFdPath(int fd);
// The kernel thread id as decimal text.
std::string GetThreadIdText();
