/*
 * Runs the registration tool on a temporary options file and retries until it succeeds or the runs
 * are used up. RunEnlisterTool first puts the file on disk, then repeats the same command line
 * through RunOnce while RunProgress shows the advance, and returns the last exit code and output.
 * RunEnlisterToolStatus reduces that to one exit code, which FinishRegistration turns into a
 * success line or the helper's error display. RunToolCommand shares RunOnce but needs no options
 * file and shows no progress.
 */
#include "registration/strategy/tool_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/time/pause.h"
#include "files/process/command_runner.h"
#include "run/display/local_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/operator/plain_lines.h"
#include "run/product/product_dirs.h"
#include "run/util/run_files.h"
#include "run/util/setup_utils.h"

namespace {

// The three constants belong together: offsets run from 0 to 3000 in steps of 100 and are divided
// by 30, so the runs show 0, 3, 6, 10 and so on, and the 31st shows exactly 100. Changing one
// alone makes the bar stop short of 100 or pass it.
constexpr int kRuns = 31;
constexpr int kProgressStep = 100;
constexpr int kProgressScale = 30;
constexpr std::uint32_t kRetryPause = 10000;

std::string OptionsDirectory() {
  return Common::GetSystemPath(Common::SystemPath::kVarRun) + "/Tolvane";
}

constexpr const char* kOptionsPrefix = "fileopts";

// Returns false in every case, so that a caller can log and fail in one statement.
bool Failed(int error, const std::string& detail) {
  TraceLog::Error("Error: %s", std::strerror(error));
  if (!detail.empty()) TraceLog::Error("%s", detail.c_str());
  TraceLog::Error("register_helper failed");
  return false;
}

// The options file of one run: it holds the secret only for the tool, in a directory only
// root may change, and goes whichever way the run ends (a stop signal included); a run
// killed meanwhile leaves it to the start-up sweep of the next one.
class OptionsFileOnDisk {
 public:
  // The directory is opened and checked before anything is logged or written; a refusal ends here
  // with the directory's own error and reason.
  bool Create(const std::string& text, const std::function<void()>& logText) {
    const std::string template_ = OptionsDirectory() + "/" + kOptionsPrefix + "XXXXXX";
    TraceLog::Info("Try to create temporary options file %s", template_.c_str());
    // The packages may not have made the directory; without it no registration could run.
    const SharedDirectory directory = OpenRootSharedDirectory(OptionsDirectory());
    if (!directory.fd) {
      return Failed(directory.error,
                    directory.refusal + ": the registration options are not written there");
    }
    // Logged before the file is created, so the trace shows the intended options even when the
    // creation fails.
    logText();
    if (!file_.Create(directory, kOptionsPrefix, text)) return Failed(errno, "");
    return true;
  }
  const std::string& Path() const { return file_.Path(); }

 private:
  RunFile file_;
};

// The percent window with the text interface, else the title and one dot per run.
class RunProgress {
 public:
  // The mode is chosen once, here: bar_ stays null without the text interface, and Set goes by
  // that pointer instead of asking the operator again.
  explicit RunProgress(const std::string& title) {
    Setup::Operator& op = Setup::CurrentOperator();
    if (op.Interactive()) {
      const char* heading = LocalText(GetMessageStringW(MSG_REG_PROGRESS_TITLE), kNoFitting);
      bar_ = op.OpenPercent(heading, title);
    } else {
      Setup::StartProgressLine(title);
    }
  }
  // Without a bar the percentage is ignored and each call adds one dot, so it has to be called
  // once per run.
  void Set(int percentage) {
    if (bar_) {
      bar_->Set(percentage);
      return;
    }
    Setup::ExtendProgressLine(".");
  }

 private:
  std::unique_ptr<Setup::PercentProgress> bar_;
};

int RunOnce(const std::string& commandLine, bool cleanEnvironment, std::string& output) {
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = cleanEnvironment;
  // Cleared before each run, so that after several runs the caller sees the output of the last one
  // only.
  output.clear();
  const int status = Common::CommandRunner::Current().Run(commandLine, options, &output);
  TraceLog::Info("ret: %d\n Output %s\n", status, output.c_str());
  return status;
}

}  // namespace

void PrintSuccessWithoutScreen() {
  if (Setup::CurrentOperator().Interactive()) return;
  Setup::EndProgressLine(LocalText(GetMessageStringW(MSG_SUCCESS), kNoFitting));
}

std::string EnlisterPath() { return ProductLibDir() + "/EnlisterTool/Enlister"; }

EnlisterOutcome RunEnlisterTool(const OptionsFile& file, const std::string& title,
                                EnlisterLog log) {
  EnlisterOutcome outcome;
  // Lives until the function returns, because every retry reads the same file; its end of life
  // also ends the file, on the early return as well.
  OptionsFileOnDisk onDisk;
  const auto logText = [&] {
    if (log == EnlisterLog::kMaskedText) {
      TraceLog::Info("Try to write options file: %s", file.Logged().c_str());
    } else {
      TraceLog::Info("Try to write options file (enrollment token masked)");
    }
  };
  // Leaves with ran still false and exitCode 1, which tells the caller that no tool was started.
  if (!onDisk.Create(file.Text(), logText)) return outcome;
  const std::string commandLine = EnlisterPath() + " -f " + onDisk.Path();
  TraceLog::Info("Try to run command: %s", commandLine.c_str());
  outcome.ran = true;
  RunProgress progress(title);
  for (int offset = 0; offset < kRuns * kProgressStep; offset += kProgressStep) {
    progress.Set(offset / kProgressScale);
    outcome.exitCode = RunOnce(commandLine, true, outcome.output);
    if (outcome.exitCode == 0) break;
    // Follows every failed run, the last included, so 31 failures spend 310 seconds in pauses
    // alone.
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
    // The cast keeps the bits of a negative code: -1, a tool that did not start or ended by a
    // signal, arrives as 4294967295.
    helper.ShowRegistrationError(address, static_cast<std::uint32_t>(exitCode), output);
    return false;
  }
  TraceLog::Info("%s", success);
  PrintSuccessWithoutScreen();
  return true;
}

// The library environment is passed on unchanged here, unlike in RunEnlisterTool. With runs equal
// to 1 a failure returns at once, without a pause; with 0 nothing is run and the result is false.
bool RunToolCommand(const std::string& commandLine, int runs) {
  TraceLog::Info("Try to run command: %s", commandLine.c_str());
  std::string output;
  for (int run = 0; run < runs; ++run) {
    if (RunOnce(commandLine, false, output) == 0) return true;
    if (runs > 1) Common::Pause(kRetryPause);
  }
  return false;
}

// Must use the same directory and prefix as OptionsFileOnDisk::Create, or the sweep would not find
// the files left behind.
void RemoveDeadEnlisterOptionsFiles() { RemoveDeadRunFiles(OptionsDirectory(), kOptionsPrefix); }
