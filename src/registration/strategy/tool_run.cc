#include "registration/strategy/tool_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "core/time/pause.h"
#include "files/process/command_runner.h"
#include "setup_base/display/local_text.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/operator/operator.h"
#include "setup_base/product/product_dirs.h"
#include "setup_base/util/setup_utils.h"

namespace {

constexpr int kRuns = 31;
constexpr int kProgressStep = 100;
constexpr int kProgressScale = 30;
constexpr std::uint32_t kRetryPause = 10000;

// The options file of one run: closed and removed whichever way the run ends.
class OptionsFileOnDisk {
 public:
  ~OptionsFileOnDisk() {
    fd_.reset();
    if (!path_.empty() && access(path_.c_str(), F_OK) == 0) unlink(path_.c_str());
  }
  bool Create() {
    const std::string dir = Common::GetSystemPath(Common::SystemPath::kVarRun) + "/Tolvane";
    // The packages may not have made it; without it no registration could run.
    MakeDirs(dir.c_str(), 0755);
    std::string name = dir + "/fileoptsXXXXXX";
    TraceLog::Info("Try to create temporary options file %s", name.c_str());
    fd_.reset(mkstemp(name.data()));
    if (!fd_) return Failed();
    path_ = name;
    return true;
  }
  bool Write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd_.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed();
      done += static_cast<std::size_t>(n);
    }
    fd_.reset();
    return true;
  }
  const std::string& Path() const { return path_; }

 private:
  static bool Failed() {
    TraceLog::Error("Error: %s", std::strerror(errno));
    TraceLog::Error("register_helper failed");
    return false;
  }
  Common::UniqueFd fd_;
  std::string path_;
};

// The percent window with the text interface, else the title and one dot per run.
class RunProgress {
 public:
  explicit RunProgress(const std::string& title) {
    Setup::Operator& op = Setup::CurrentOperator();
    if (op.Interactive()) {
      const char* heading = LocalText(GetMessageStringW(MSG_REG_PROGRESS_TITLE), kNoFitting);
      bar_ = op.OpenPercent(heading, title);
    } else {
      std::printf("%s", title.c_str());
      std::fflush(stdout);
    }
  }
  void Set(int percentage) {
    if (bar_) {
      bar_->Set(percentage);
      return;
    }
    std::putchar('.');
    std::fflush(stdout);
  }

 private:
  std::unique_ptr<Setup::PercentProgress> bar_;
};

int RunOnce(const std::string& commandLine, bool cleanEnvironment, std::string& output) {
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = cleanEnvironment;
  output.clear();
  const int status = Common::CommandRunner::Current().Run(commandLine, options, &output);
  TraceLog::Info("ret: %d\n Output %s\n", status, output.c_str());
  return status;
}

}  // namespace

void PrintSuccessWithoutScreen() {
  if (Setup::CurrentOperator().Interactive()) return;
  std::puts(LocalText(GetMessageStringW(MSG_SUCCESS), kNoFitting));
  std::fflush(stdout);
}

std::string EnlisterPath() { return ProductLibDir() + "/EnlisterTool/Enlister"; }

EnlisterOutcome RunEnlisterTool(const OptionsFile& file, const std::string& title,
                                EnlisterLog log) {
  EnlisterOutcome outcome;
  OptionsFileOnDisk onDisk;
  if (!onDisk.Create()) return outcome;
  const std::string commandLine = EnlisterPath() + " -f " + onDisk.Path();
  if (log == EnlisterLog::kMaskedText) {
    TraceLog::Info("Try to write options file: %s", file.Logged().c_str());
  } else {
    TraceLog::Info("Try to write options file (enrollment token masked)");
  }
  if (!onDisk.Write(file.Text())) return outcome;
  TraceLog::Info("Try to run command: %s", commandLine.c_str());
  outcome.ran = true;
  RunProgress progress(title);
  for (int offset = 0; offset < kRuns * kProgressStep; offset += kProgressStep) {
    progress.Set(offset / kProgressScale);
    outcome.exitCode = RunOnce(commandLine, true, outcome.output);
    if (outcome.exitCode == 0) break;
    Common::Pause(kRetryPause);
  }
  return outcome;
}

int RunEnlisterToolStatus(const OptionsFile& file, const std::string& title, EnlisterLog log,
                          std::string& output) {
  EnlisterOutcome run = RunEnlisterTool(file, title, log);
  output = std::move(run.output);
  return run.ran ? run.exitCode : 1;
}

bool FinishRegistration(RegisterHelper& helper, const std::string& address, int exitCode,
                        const std::string& output, const char* success, const char* failure) {
  if (exitCode != 0) {
    TraceLog::Error("%s", failure);
    helper.ShowRegistrationError(address, static_cast<std::uint32_t>(exitCode), output);
    return false;
  }
  TraceLog::Info("%s", success);
  PrintSuccessWithoutScreen();
  return true;
}

bool RunToolCommand(const std::string& commandLine, int runs) {
  TraceLog::Info("Try to run command: %s", commandLine.c_str());
  std::string output;
  for (int run = 0; run < runs; ++run) {
    if (RunOnce(commandLine, false, output) == 0) return true;
    if (runs > 1) Common::Pause(kRetryPause);
  }
  return false;
}
