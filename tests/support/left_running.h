// A stand-in for a command that leaves a process of its own running with the command's
// output still open, as a daemon started from a package script or a build's background job
// does: the stand-in prints a text, starts "sleep 60" in the background and exits with a
// status. Every process so left is killed, by its id, when the object goes. A reader of the
// command's output that waits for the pipe to close would wait the full minute.
//
//   test_support::LeftRunning left;
//   runner.RunInstead(kInstall, left.Command("Install Completed\n", 0));
//   EXPECT_LT(test_support::LeftRunning::Timed([&] { Install(); }), LeftRunning::kPromptly);
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/linux/shell_quote.h"
#include "support/temp_dir.h"

namespace test_support {

class LeftRunning {
 public:
  // Far below the minute the left process holds the output, far above what a reader that
  // ends with the command takes on a loaded machine.
  static constexpr std::chrono::seconds kPromptly{10};

  LeftRunning() = default;
  ~LeftRunning() {
    std::istringstream pids(ReadFileText(dir_.File("left.pids")));
    for (long pid = 0; pids >> pid;) {
      if (pid > 1) kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  LeftRunning(const LeftRunning&) = delete;
  LeftRunning& operator=(const LeftRunning&) = delete;

  // The stand-in's command line: `output` on standard output, a left process, `status`.
  std::string Command(const std::string& output, int status = 0) const {
    return "printf '%s' " + ShellQuote(output) + "; sleep 60 & echo $! >> " +
           ShellQuote(dir_.File("left.pids")) + "; exit " + std::to_string(status);
  }
  // How long `call` took.
  template <class Call>
  static std::chrono::steady_clock::duration Timed(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
  }

 private:
  TempDir dir_;
};

}  // namespace test_support
