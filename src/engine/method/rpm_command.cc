#include "engine/method/rpm_command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/base/run_value.h"
#include "core/linux/stop_signals.h"
#include "engine/method/rpm_command_impl.h"
#include "engine/method/rpm_database.h"
#include "files/process/child_output.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"
#include "run/operator/package_progress.h"

namespace {

// rpm prints nothing for this long between packages only when it is done or has no
// progress to report.
int g_silenceMs = 10000;
const Common::RunValue kSilence([] { g_silenceMs = 10000; });
// How often a pipe that stays open is checked for the end of rpm.
constexpr int kExitCheckMs = 100;

class OutputReader {
 public:
  OutputReader(const Common::RunningCommand& running, rpmProgress* progress)
      : output_(running), progress_(progress) {}

  // Forwards "%% <percent>" lines until the end of rpm's output, or until rpm has been
  // silent for a while after 100 percent (or without a sink); then drains the pipe until
  // rpm has exited. Either ends with rpm itself: a process a package's script started may
  // hold the pipe long after.
  void Run() {
    if (Forward()) Drain();
  }

 private:
  enum class Got { Data, End, Silence };

  Got ReadSome(int timeoutMs) {
    const std::size_t before = pending_.size();
    if (!output_.Read(pending_, timeoutMs)) return Got::End;
    return pending_.size() > before ? Got::Data : Got::Silence;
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
    while (ReadSome(kExitCheckMs) != Got::End) pending_.clear();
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

  Common::ChildOutput output_;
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
