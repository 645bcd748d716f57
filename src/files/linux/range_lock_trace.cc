/*
 * Writes the lock table's trace lines, each with time, process and thread id, in a single fprintf
 * to standard error. The level comes from the environment once and is then cached; each trace
 * function checks it before doing any other work, so a disabled trace costs no path lookup.
 * Callers can trace between a failed call and their return, since an ErrnoKeeper puts errno back
 * when the function ends.
 */
#include "files/linux/range_lock_trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/linux/system_paths.h"
#include "core/text/environment.h"
#include "files/linux/range_lock.h"

namespace {

const char* FlockTypeName(short type) {
  switch (type) {
    case F_RDLCK:
      return "F_RDLCK";
    case F_WRLCK:
      return "F_WRLCK";
    case F_UNLCK:
      return "F_UNLCK";
    default:
      return "Unknown";
  }
}

const char* WhenceName(short whence) {
  switch (whence) {
    case SEEK_SET:
      return "SEEK_SET";
    case SEEK_CUR:
      return "SEEK_CUR";
    case SEEK_END:
      return "SEEK_END";
    default:
      return "Unknown";
  }
}

unsigned long long Now() { return static_cast<unsigned long long>(std::time(nullptr)); }

// Keeps errno across one trace line.
class ErrnoKeeper {
 public:
  // Must be constructed before anything that can change errno, so it stands right after the level
  // check.
  ErrnoKeeper() : saved_(errno) {}
  ~ErrnoKeeper() { errno = saved_; }

 private:
  int saved_;
};

}  // namespace

int LinuxExLogLevel() {
  // Initialised on the first call, once even with several threads, so later changes to the
  // variable have no effect. "full" gives 2, "1" gives 1.
  static const int level = [] {
    Common::String value;
    GetEnvironmentVariable(value, u"LX_SUPP_LOG");
    if (value.empty()) return 0;
    return value[0] == u'f' || value[0] == u'F' ? 2 : 1;
  }();
  return level;
}

std::string GetFdPath(int fd) {
  ErrnoKeeper keep;
  const std::string link =
      Common::GetSystemPath(Common::SystemPath::kProcSelfFd) + "/" + std::to_string(fd);
  char target[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. A target
  // longer than 4095 bytes is cut.
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n < 0) return "(invalid fd)";
  return std::string(target, static_cast<std::size_t>(n));
}

std::string GetThreadIdText() {
  // In the main thread this equals the process id.
  return std::to_string(static_cast<unsigned long long>(syscall(SYS_gettid)));
}

namespace RangeLockTrace {

void Called(const char* function, int fd) {
  if (LinuxExLogLevel() < 2) return;
  ErrnoKeeper keep;
  std::fprintf(stderr, "%llu:[%d:%s] %s:called with fd = %d, name = %s\n", Now(), getpid(),
               GetThreadIdText().c_str(), function, fd, GetFdPath(fd).c_str());
}

void Error(const char* function, int line, int fd) {
  if (LinuxExLogLevel() < 1) return;
  ErrnoKeeper keep;
  // Read before the fprintf, whose argument calls could change errno before it is printed.
  const int error = errno;
  std::fprintf(stderr, "%llu:[%d:%s] %s:Line = %d, Error = %d, name = %s\n", Now(), getpid(),
               GetThreadIdText().c_str(), function, line, error, GetFdPath(fd).c_str());
}

// A length of 0 here stands for a lock to the end of the file. Values are printed unsigned, so a
// negative one would show as a huge number.
void BeforeFcntl(short type, short whence, std::int64_t start, std::int64_t len) {
  if (LinuxExLogLevel() < 2) return;
  ErrnoKeeper keep;
  std::fprintf(stderr, "%llu:[%d:%s] %s:%s: LockType %s, whence %s, start %llu, len %llu\n", Now(),
               getpid(), GetThreadIdText().c_str(), "DumpFlockStruct", "calling fcntl for ",
               FlockTypeName(type), WhenceName(whence), static_cast<unsigned long long>(start),
               static_cast<unsigned long long>(len));
}

// If the other lock was released before F_GETLK looked, the type reads F_UNLCK and the remaining
// fields are those of the request.
void Conflict(short type, short whence, std::int64_t start, std::int64_t len, long pid) {
  if (LinuxExLogLevel() < 2) return;
  ErrnoKeeper keep;
  std::fprintf(
      stderr, "%llu:[%d:%s] %s:%s: LockType %s, whence %s, start %llu, len %llu, pid %llu\n", Now(),
      getpid(), GetThreadIdText().c_str(), "DumpFlockStructPid", "Lock err, busy lock ",
      FlockTypeName(type), WhenceName(whence), static_cast<unsigned long long>(start),
      static_cast<unsigned long long>(len), static_cast<unsigned long long>(pid));
}

void NotSupported(const char* lockTypeName, int fd, std::int64_t start, std::int64_t len,
                  bool wait) {
  // Silent at level 1, where the refusal still shows through the Error line of LockRegion.
  if (LinuxExLogLevel() < 2) return;
  ErrnoKeeper keep;
  std::fprintf(stderr,
               "%llu:[%d:%s] %s:Lock %s not supp name='%s', fd=%d, start=%llu, len=%llu, "
               "wait=%d\n",
               Now(), getpid(), GetThreadIdText().c_str(), "SysLockOp", lockTypeName,
               GetFdPath(fd).c_str(), fd, static_cast<unsigned long long>(start),
               static_cast<unsigned long long>(len), wait ? 1 : 0);
}

}  // namespace RangeLockTrace
