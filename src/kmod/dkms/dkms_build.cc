// The module build: "dkms build" as a child whose output is read as it comes, logged, and
// turned into the percentage of a progress window by the stages it reports.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/replaceable.h"
#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "files/process/child_output.h"
#include "files/process/command_runner.h"
#include "kmod/dkms/build_clock.h"
#include "kmod/dkms/dkms_impl.h"
#include "kmod/dkms/dkms_install.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/support/trace_path.h"

namespace {

constexpr const char* kSource = "kmod/dkms/dkms_build";
constexpr std::size_t kBufferStep = 1024;
constexpr int kInitialRate = 200;
constexpr int kLastStage = 5;

class SteadyClock final : public BuildClock {
 public:
  std::uint64_t NowMilliseconds() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

SteadyClock g_steady;
Common::Replaceable<BuildClock> g_clock(g_steady);
const Common::RunValue kClock([] { g_clock.Install(nullptr); });

// The build's output as it arrives: kept whole for the markers and the result, read in
// steps no larger than the free room of a buffer that grows by 1024 bytes when full, and
// logged as it comes.
class BuildOutput {
 public:
  explicit BuildOutput(const Common::RunningCommand& child) : output_(child) {}
  // Waits up to a second for output and reads what there is; false at its end (the end of
  // the build's child: a process the build started may hold the pipe long after).
  bool ReadMore() {
    while (text_.size() + 1 >= capacity_) capacity_ += kBufferStep;
    const std::size_t before = text_.size();
    const bool more = output_.Read(text_, 1000, capacity_ - text_.size() - 1);
    if (text_.size() > before) TraceLog::Write(2, text_.data() + before, text_.size() - before);
    return more;
  }
  bool Holds(const char* marker) const { return text_.find(marker) != std::string::npos; }

 private:
  Common::ChildOutput output_;
  std::string text_;
  std::size_t capacity_ = kBufferStep;
};

std::string BuildCommand(const char* name, const char* version, const std::string& options) {
  return Dkms::Command("build", name, version) + " " + options + " 2>&1";
}

// Whether the ended build counts as successful, logged the way the result was decided.
bool BuildSucceeded(Common::RunningCommand& child, const BuildOutput& output) {
  const int status = child.Wait();
  if (child.TerminatingSignal() != 0) {
    TraceLog::Warning("received signal %i.", child.TerminatingSignal());
    return false;
  }
  // A child that cannot be waited for has not told how it ended.
  if (status >= 0 &&
      (output.Holds("DKMS: Build Completed.") || output.Holds("This module/version has already "
                                                              "been built on"))) {
    return true;
  }
  TraceLog::Warning("exited with status %i.", status);
  return status == 0;
}

}  // namespace

BuildClock& BuildClock::Current() { return g_clock.Current(); }

BuildClock* BuildClock::Install(BuildClock* clock) { return g_clock.Install(clock); }

int Dkms::BuildPercentage(int rate, int elapsed) {
  const long long percentage = static_cast<long long>(rate) * elapsed / kReferenceBuild;
  return static_cast<int>(std::clamp(percentage, 0LL, 100LL));
}

bool compileModule(const char* name, const char* version) {
  BuildClock& clock = BuildClock::Current();
  const std::uint64_t start = clock.NowMilliseconds();
  std::string options;
  if (!GetDkmsExtraOptions(options)) return false;
  TracePath("Before dkms build");
  std::unique_ptr<Common::RunningCommand> child =
      Common::CommandRunner::Current().Start(BuildCommand(name, version, options), {});
  if (child == nullptr) {
    Dkms::RaiseAndShow(Dkms::Text(GetMessageStringW(MSG_CANT_CREATE_PIPES), std::strerror(errno)),
                       MV_SITE("compileModule"));
    return false;
  }
  std::unique_ptr<Setup::PercentProgress> window = Setup::CurrentOperator().OpenPercent(
      LocalText(GetMessageStringW(MSG_COMPILING_KERNEL_MODULE), kNoFitting),
      Dkms::Text(GetMessageStringW(MSG_BUILDING_KERNEL_MODULE), name));
  BuildOutput output(*child);
  int rate = kInitialRate;
  int stage = 0;
  for (bool more = true; more;) {
    more = output.ReadMore();
    // A marker that arrives at once must not divide by zero.
    const int elapsed =
        static_cast<int>(std::max<std::uint64_t>(1, clock.NowMilliseconds() - start));
    if (stage < kLastStage && output.Holds(Dkms::kBuildStages[stage + 1].marker)) {
      rate = Dkms::kBuildStages[stage].end * 100 / elapsed;
      ++stage;
    }
    window->Set(Dkms::BuildPercentage(rate, elapsed));
  }
  window.reset();
  return BuildSucceeded(*child, output);
}
