#include "core/linux/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <limits>

#include "core/base/run_value.h"
#include "core/linux/safe_close.h"
#include "core/threads/thread.h"

namespace Common {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Caught {
  bool installed = false;
  pthread_t thread{};
  struct sigaction previous[3]{};
  bool replaced[3]{};
};

Caught& State() {
  static Caught caught;
  return caught;
}

volatile std::sig_atomic_t g_signal = 0;
// Written by the handler only: the pipe's ends and the process that installed it (a forked
// child before its exec still runs the handler, and must neither take the signal for the
// run's nor wake it).
std::atomic<int> g_readEnd{-1};
std::atomic<int> g_writeEnd{-1};
std::atomic<pid_t> g_owner{0};

void OnStopSignal(int signal) {
  if (getpid() != g_owner.load() || g_owner.load() == 0) return;
  const int saved = errno;
  if (g_signal == 0) g_signal = signal;
  const char byte = 1;
  const int end = g_writeEnd.load();
  // Non-blocking: a full pipe is readable already.
  if (end >= 0) {
    const ssize_t written = write(end, &byte, 1);
    static_cast<void>(written);
  }
  errno = saved;
}

bool OnRunThread() {
  const Caught& caught = State();
  return caught.installed && pthread_equal(pthread_self(), caught.thread) != 0;
}

// Back to the dispositions of before and no signal pending: a new run begins as the
// process began.
void Uninstall() {
  Caught& caught = State();
  if (!caught.installed) return;
  for (std::size_t i = 0; i < 3; ++i) {
    if (caught.replaced[i]) sigaction(kStopSignals[i], &caught.previous[i], nullptr);
    caught.replaced[i] = false;
  }
  caught.installed = false;
  g_signal = 0;
  for (std::atomic<int>* end : {&g_readEnd, &g_writeEnd}) {
    const int fd = end->exchange(-1);
    if (fd >= 0) SafeClose(fd);
  }
}

const RunValue kCaught(&Uninstall);

}  // namespace

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

void CatchStopSignals() {
  Caught& caught = State();
  if (caught.installed) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_readEnd.store(ends[0]);
  g_writeEnd.store(ends[1]);
  g_owner.store(getpid());
  caught.thread = pthread_self();
  caught.installed = true;
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads, writes and waits for children go on where the signal found them.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < 3; ++i) {
    struct sigaction current {};
    if (sigaction(kStopSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;
    }
    caught.replaced[i] = sigaction(kStopSignals[i], &action, &caught.previous[i]) == 0;
  }
  sigset_t unblock;
  sigemptyset(&unblock);
  for (const int signal : kStopSignals) sigaddset(&unblock, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

void NoteStopSignal(int signal) {
  if (State().installed) OnStopSignal(signal);
}

int PendingStopSignal() { return g_signal; }

int StopSignalFd() { return g_readEnd.load(); }

void ThrowIfStopSignalled() {
  const int signal = g_signal;
  if (signal == 0 || !OnRunThread()) return;
  if (std::uncaught_exceptions() > 0 || std::current_exception() != nullptr) return;
  throw RunStopped(signal);
}

bool WaitUnlessStopSignalled(unsigned milliseconds) {
  if (StopSignalFd() < 0 || !OnRunThread()) {
    SleepMilliseconds(milliseconds);
    return false;
  }
  WaitForStopSignalOr(-1, milliseconds);
  return g_signal != 0;
}

WaitEnd WaitForStopSignalOr(int fd, unsigned milliseconds) {
  pollfd entries[2]{};
  nfds_t count = 0;
  if (const int stopFd = StopSignalFd(); stopFd >= 0) entries[count++] = {stopFd, POLLIN, 0};
  pollfd* own = fd >= 0 ? &entries[count++] : nullptr;
  if (own != nullptr) *own = {fd, POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (g_signal != 0) return WaitEnd::kStopSignal;
    // Rounded up: the wait never ends short by the part of a millisecond left.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return WaitEnd::kTimeUp;
    // The stop descriptor only becomes readable with a signal, and an interrupted poll waits
    // again for what is left.
    const int ready = poll(
        entries, count,
        static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max())));
    if (ready == 0) return WaitEnd::kTimeUp;
    if (ready < 0 && errno != EINTR) {
      SleepMilliseconds(static_cast<unsigned>(left.count()));
      return WaitEnd::kTimeUp;
    }
    if (ready > 0 && own != nullptr && own->revents != 0 && g_signal == 0) {
      return WaitEnd::kReadable;
    }
  }
}

}  // namespace Common
