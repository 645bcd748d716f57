// Opening files that a root run reads or appends to at paths others may have prepared:
// an append-only log that is never reached through a link and gets its own mode whatever
// the umask, and small input files that must be regular and bounded in size (a FIFO or a
// device at the path would otherwise block the run or feed it without end).
//
//   Common::UniqueFd log = OpenAppendOnly("/var/log/x.log", 0644);   // errno set when not
//   std::string text;
//   if (ReadSmallRegularFile(path, 1 << 20, text) != 0) ...;         // an errno value
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/linux/unique_fd.h"

// Opens `path` for appending, creating it with exactly `mode` (the umask does not apply;
// an existing file keeps its mode). A link at the last component, or anything but a
// regular file, is refused (ELOOP, EINVAL); errno tells why when the result is empty.
Common::UniqueFd OpenAppendOnly(const std::string& path, unsigned mode);
// The same as an unbuffered-capable stream ("a"); null with errno set on failure.
std::FILE* OpenAppendStream(const std::string& path, unsigned mode);

// Opens a regular file for reading without blocking on a FIFO or a device: anything else
// is EINVAL, a file larger than `maxSize` EFBIG. Links are followed.
Common::UniqueFd OpenRegularForReading(const std::string& path, std::uint64_t maxSize);
// The whole content of such a file, at most `maxSize` bytes (a file that grows beyond that
// while it is read is EFBIG too). 0, or the errno value of the failure.
int ReadSmallRegularFile(const std::string& path, std::uint64_t maxSize, std::string& content);
