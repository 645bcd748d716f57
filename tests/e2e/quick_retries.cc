// Preloaded into the setup program by the end-to-end runs that let the registration tool
// fail: the program waits 10 s after each of the tool's 31 tries, five minutes in all. A
// wait of one descriptor for 9 to 10 s (the pause's poll of the stop signals) ends at once as
// if its time had run out, and counts itself in /mvtest/quick-retries; every other poll
// waits. The program itself is the one as built: the wait is cut from outside.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (count == 1 && timeoutMs >= 9000 && timeoutMs <= 10000) {
    const int fd = open("/mvtest/quick-retries", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const ssize_t ignored = write(fd, "10 s\n", 5);
      static_cast<void>(ignored);
      close(fd);
    }
    fds[0].revents = 0;
    return 0;
  }
  using Poll = int (*)(pollfd*, nfds_t, int);
  static const Poll next = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  return next(fds, count, timeoutMs);
}
