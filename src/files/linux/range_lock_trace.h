// Trace lines of the range-lock table (standard error, LX_SUPP_LOG level). Each keeps
// errno as it was.
#pragma once

#include <cstdint>

namespace RangeLockTrace {

// "called with fd = ..." at level 2.
void Called(const char* function, int fd);
// An error return at level 1 and 2: the function, a line tag, errno and the fd's path.
void Error(const char* function, int line, int fd);
// The lock description before an fcntl call (level 2).
void BeforeFcntl(short type, short whence, std::int64_t start, std::int64_t len);
// The conflicting lock after a failed fcntl (level 2).
void Conflict(short type, short whence, std::int64_t start, std::int64_t len, long pid);
// A range that a whole-file lock kind refuses (level 2).
void NotSupported(const char* lockTypeName, int fd, std::int64_t start, std::int64_t len,
                  bool wait);

}  // namespace RangeLockTrace
