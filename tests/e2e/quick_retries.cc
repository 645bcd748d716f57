// Preloaded into the setup program by the end-to-end runs that let the registration tool
// fail: the program waits 10 s after each of the tool's 31 tries, five minutes in all. A
// sleep of exactly 10 s returns at once (and counts itself in /mvtest/quick-retries); every
// other sleep sleeps. The program itself is the one as built: the wait is cut from outside.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  if (request != nullptr && request->tv_sec == 10 && request->tv_nsec == 0) {
    const int fd = open("/mvtest/quick-retries", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const ssize_t ignored = write(fd, "10 s\n", 5);
      static_cast<void>(ignored);
      close(fd);
    }
    if (remaining != nullptr) *remaining = {};
    return 0;
  }
  using Sleep = int (*)(const timespec*, timespec*);
  static const Sleep next = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "nanosleep"));
  return next(request, remaining);
}
