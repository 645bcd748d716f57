/*
 * Chooses the runner that command lines go through and supplies the one backed by the process
 * launcher. Current returns the installed runner, or the launcher when none is installed. The
 * launcher's Run, Start and System first check for a stop signal, then hand the line to the
 * matching LinuxEx function.
 */
#include "files/process/command_runner.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "core/base/run_value.h"
#include "core/linux/stop_signals.h"
#include "files/process/launched_command.h"
#include "files/process/linux_process.h"

namespace Common {
namespace {

// The edits as the launcher takes them: a null-terminated list, or null for none.
class EditList {
 public:
  // Keeps pointers into the caller's strings, not copies: `edits` must outlive this list and stay
  // unchanged.
  explicit EditList(const std::vector<std::string>& edits) {
    for (const std::string& edit : edits) pointers_.push_back(edit.c_str());
    pointers_.push_back(nullptr);
  }
  // The terminator is always present, so a size of 1 means no edits; two edits give 3 pointers.
  const char* const* get() const { return pointers_.size() > 1 ? pointers_.data() : nullptr; }

 private:
  std::vector<const char*> pointers_;
};

class LauncherRunner final : public CommandRunner {
 public:
  int Run(const std::string& commandLine, const CommandOptions& options,
          std::string* output) override {
    Common::ThrowIfStopSignalled();
    const EditList edits(options.environmentEdits);
    if (output == nullptr) {
      return LinuxExRunProcess(commandLine.c_str(), options.cleanLibraryEnvironment, edits.get());
    }
    return LinuxExRunProcessOutput(*output, commandLine.c_str(), options.cleanLibraryEnvironment,
                                   edits.get());
  }

  std::unique_ptr<RunningCommand> Start(const std::string& commandLine,
                                        const CommandOptions& options) override {
    Common::ThrowIfStopSignalled();
    const EditList edits(options.environmentEdits);
    int output = 1;
    LinuxExStartFlags flags;
    flags.keepStandardError = options.keepStandardError;
    flags.newProcessGroup = options.newProcessGroup;
    const int pid = LinuxExCreateProcess(commandLine.c_str(), options.cleanLibraryEnvironment,
                                         nullptr, &output, edits.get(), flags);
    if (pid == -1) return nullptr;
    // Takes the same group choice as the launch flags, since Signal depends on it.
    return std::make_unique<LaunchedCommand>(pid, output, options.newProcessGroup);
  }

  int System(const std::string& commandLine) override {
    Common::ThrowIfStopSignalled();
    // This is a raw wait status, so -1 is ruled out before the macros decode it. A shell that
    // exits with code 130 was not ended by a signal and notes nothing.
    const int status = LinuxExSystem(commandLine.c_str());
    // The run ignored Ctrl-C while the command ran, as system(3) does: a command it ended
    // passes the request on.
    if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
      Common::NoteStopSignal(SIGINT);
    }
    return status;
  }
};

LauncherRunner& Launcher() {
  static LauncherRunner* launcher = new LauncherRunner;  // used until the process ends
  return *launcher;
}

std::atomic<CommandRunner*> g_installed{nullptr};
const RunValue kInstalled([] { g_installed.store(nullptr); });

}  // namespace

// Loads the pointer once, so the null test and the dereference see the same runner even if Install
// runs between them.
CommandRunner& CommandRunner::Current() {
  CommandRunner* installed = g_installed.load();
  return installed != nullptr ? *installed : Launcher();
}

// The swap is one atomic step. Passing the returned pointer back to Install restores the earlier
// state, null included.
CommandRunner* CommandRunner::Install(CommandRunner* runner) {
  return g_installed.exchange(runner);
}

}  // namespace Common
