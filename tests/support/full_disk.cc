/*
 * Runs the step in a forked child under a file size limit and returns its text, so the limit and
 * the step's changes to memory never reach the test process.
 */
#include "support/full_disk.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

std::string OnAFullDisk(const std::function<std::string()>& step, std::uint64_t bytes) {
  int ends[2];
  if (pipe(ends) != 0) return "child failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    // The default action would kill the child; ignored, a write beyond the limit fails with EFBIG
    // instead.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit full{bytes, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &full);
    std::string text;
    try {
      text = step();
    } catch (...) {
      text = "exception";
    }
    // The answer itself goes through a pipe, which the limit does not touch.
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // While this end stays open, the read loop would never see the end of the text.
  close(ends[1]);
  std::string text;
  char piece[4096];
  for (ssize_t n; (n = read(ends[0], piece, sizeof piece)) > 0;) {
    text.append(piece, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "child failed";
  return text;
}

}  // namespace test_support
