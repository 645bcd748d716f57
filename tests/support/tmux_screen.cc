/*
 * Drives a private tmux server by running one tmux command per request and collecting what it
 * prints. The socket path is what ties the requests to the same server, so no connection stays
 * open between them. Waiting means capturing the screen or reading a file every 50 ms until a
 * deadline. The command's exit status comes through a file that the wrapped shell line writes when
 * the command ends.
 */
#include "support/tmux_screen.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace test_support {
namespace {

// Runs argv and returns its standard output; the exit status goes to `status`.
std::string RunProgram(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when the exec fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, so nothing is printed twice.
    _exit(127);
  }
  // With the parent's write end still open, the read loop would never see the end of the pipe.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(out[0]);
  // The wait comes after reading to the end: a child with more output than the pipe holds would
  // otherwise block while the parent waits for it.
  int wait = 0;
  const bool waited = pid > 0 && waitpid(pid, &wait, 0) == pid;
  if (status != nullptr) *status = waited && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return text;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

bool HasTmux() {
  int status = -1;
  RunProgram({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxScreen::TmuxScreen(const std::string& command, int cols, int rows)
    : socket_(dir_.File("tmux.sock")), statusFile_(dir_.File("status")) {
  // The rename makes the status appear in one step, so WaitExit cannot catch the file created but
  // still empty or half written.
  const std::string wrapped =
      command + "; echo $? > " + statusFile_ + ".tmp && mv " + statusFile_ + ".tmp " + statusFile_;
  Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(cols), "-y", std::to_string(rows),
        "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", "/bin/bash", "-c", wrapped});
}

TmuxScreen::~TmuxScreen() {
  int ignored = 0;
  // Runs before the members are destroyed, while the socket still exists in dir_.
  Tmux({"kill-server"}, &ignored);
}

std::string TmuxScreen::Tmux(const std::vector<std::string>& args, int* status) const {
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, status);
}

std::string TmuxScreen::Capture() const {
  int status = 0;
  std::string text = Tmux({"capture-pane", "-p", "-t", "t"}, &status);
  return status == 0 ? text : std::string();
}

bool TmuxScreen::WaitFor(const std::string& text, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (Capture().find(text) != std::string::npos) return true;
    Pause();
  }
  return false;
}

bool TmuxScreen::WaitForGone(const std::string& text, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    // A session that has ended captures as an empty text, so it counts as gone too.
    if (Capture().find(text) == std::string::npos) return true;
    Pause();
  }
  return false;
}

void TmuxScreen::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxScreen::Resize(int cols, int rows) const {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

int TmuxScreen::WaitExit(int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    const std::string status = ReadFileText(statusFile_);
    if (!status.empty()) return std::stoi(status);
    Pause();
  }
  return -1;
}

}  // namespace test_support
