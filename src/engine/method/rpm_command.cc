#include "engine/method/rpm_command.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/base/run_value.h"
#include "core/linux/stop_signals.h"
#include "engine/method/rpm_command_impl.h"
#include "engine/method/rpm_database.h"
#include "files/process/command_runner.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/operator/package_progress.h"

namespace {

// rpm prints nothing for this long between packages only when it is done or has no
// progress to report.
int g_silenceMs = 10000;
const Common::RunValue kSilence([] { g_silenceMs = 10000; });
// How often a pipe that stays open is checked for the end of rpm.
constexpr int kExitCheckMs = 100;

// Whether the child has ended; it stays waitable.
bool HasExited(int pid) {
  if (pid <= 0) return false;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

class OutputReader {
 public:
  OutputReader(Common::RunningCommand& running, rpmProgress* progress)
      : running_(running), progress_(progress) {}

  // Forwards "%% <percent>" lines until the end of the output, or until rpm has been silent
  // for a while after 100 percent (or without a sink); then drains the pipe until rpm has
  // exited.
  void Run() {
    if (Forward()) Drain();
  }

 private:
  enum class Got { Data, End, Silence };

  Got ReadSome(int timeoutMs) {
    pollfd entry{running_.OutputFd(), POLLIN, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready < 0) return errno == EINTR ? Got::Data : Got::End;
    if (ready == 0) return Got::Silence;
    char buffer[4096];
    const ssize_t n = read(running_.OutputFd(), buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? Got::Data : Got::End;
    if (n == 0) return Got::End;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return Got::Data;
  }

  // True when the output did not end.
  bool Forward() {
    for (;;) {
      const Got got = ReadSome(g_silenceMs);
      if (got == Got::End) {
        TakeLines(true);
        return false;
      }
      TakeLines(false);
      if (got == Got::Silence && (done_ || progress_ == nullptr)) return true;
    }
  }

  void Drain() {
    for (;;) {
      const Got got = ReadSome(kExitCheckMs);
      pending_.clear();
      if (got == Got::End || (got == Got::Silence && HasExited(running_.Pid()))) return;
    }
  }

  void TakeLines(bool atEnd) {
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      Line(pending_.substr(start, end - start));
    }
    pending_.erase(0, start);
    if (atEnd && !pending_.empty()) Line(pending_);
  }

  void Line(const std::string& line) {
    int percent = 0;
    if (progress_ == nullptr || std::sscanf(line.c_str(), "%%%% %i", &percent) != 1 ||
        percent < 0) {
      return;
    }
    progress_->Update(static_cast<std::uint64_t>(percent), 100);
    if (percent == 100) done_ = true;
  }

  Common::RunningCommand& running_;
  rpmProgress* progress_;
  std::string pending_;
  bool done_ = false;
};

// rpm's standard error goes into the capture file while the command runs, and back on
// every way out (a run that stops before the command starts among them).
class CapturedStandardError {
 public:
  explicit CapturedStandardError(std::FILE* capture) : capture_(capture) { Swap(); }
  ~CapturedStandardError() { Swap(); }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

 private:
  void Swap() {
    std::fflush(stderr);
    SwapFds(fileno(capture_), 2);
  }
  std::FILE* capture_;
};

}  // namespace

int& RpmSilenceMilliseconds() { return g_silenceMs; }

int RunRpmCommand(std::FILE* capture, const std::string& command, rpmProgress* progress) {
  // A run asked to stop starts no package command, and logs none.
  Common::ThrowIfStopSignalled();
  const std::string line = WithSavedLibraryPath(command);
  int status = -1;
  {
    const CapturedStandardError captured(capture);
    TraceLog::Info("Running '%s':", line.c_str());
    Common::CommandOptions options;
    options.keepStandardError = true;
    if (std::unique_ptr<Common::RunningCommand> running =
            Common::CommandRunner::Current().Start(line, options)) {
      OutputReader(*running, progress).Run();
      const int code = running->Wait();
      status = code < 0 ? -1 : code << 8;
    }
  }
  TraceLog::CopyFile(capture);
  TraceLog::Info("finished with exit code %d", status);
  return status;
}
