/*
 * Starts a child process and sees it through to its end. Create makes the control object; its
 * Start turns the parameters into arguments and a ForkContext, forks, then takes over the parent's
 * pipe ends and starts the readers of captured output. A wait reaps the child, tells the readers,
 * and gives them what is left of the time-out. A pid_ of -1 means there is no child to wait for,
 * so repeated waits and late kills do nothing.
 */
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/cmdline/cmdline_tokenizer.h"
#include "core/linux/safe_close.h"
#include "core/linux/stop_signals.h"
#include "core/linux/system_paths.h"
#include "core/threads/thread.h"
#include "files/child/child_errors.h"
#include "files/child/child_process.h"
#include "files/child/communication.h"
#include "files/child/fork_process.h"
#include "files/posix/file_name.h"

namespace ChildProcess {
namespace {

constexpr const char* kSource = "enterprise/common/child_process/process_creator_posix";

// SIGTERM is sent this many times, 10 ms apart, before SIGKILL: about 30 ms for the child to end
// by itself.
constexpr int kTermAttempts = 3;
constexpr std::uint32_t kPollMs = 50;
constexpr std::uint32_t kSignalGapMs = 10;

std::int64_t NowMs() {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The child leads a process group of its own; a pid that does not gets the signal alone.
void SignalGroup(pid_t pid, int signal) {
  if (kill(-pid, signal) != 0 && errno == ESRCH) kill(pid, signal);
}

Common::Error SplitError(const Common::String& commandLine) {
  return Common::Error(kCommandLineSplit, GetMessageStringW(MSG_CHILD_CMDLINE_SPLIT_FAILED),
                       {Common::ErrorParam::Wide("cmdline", MaskedCommandLine(commandLine))},
                       MV_SITE("ParseCommandLine"));
}

std::vector<Common::String> BuildArguments(const CreateParams& params) {
  std::vector<Common::String> arguments;
  // A non-empty argv takes precedence over commandLine in both modes. Under the shell its first
  // item is the command text and the next becomes $0: {"echo $1", "x", "y"} runs as sh -c 'echo
  // $1' x y and prints y.
  if (params.useShell) {
    arguments = {FromSystemFileName(Common::GetSystemPathC(Common::SystemPath::kShell)), u"-c"};
    if (params.argv.empty()) {
      arguments.push_back(params.commandLine);
    } else {
      arguments.insert(arguments.end(), params.argv.begin(), params.argv.end());
    }
  } else if (!params.argv.empty()) {
    arguments = params.argv;
  } else {
    try {
      auto tokens = TokenizeCommandLine(params.commandLine.c_str(), kTokenizePosix);
      for (; tokens->HasMore(); tokens->Next()) arguments.push_back(tokens->GetToken());
    } catch (const Common::Error& reason) {
      Common::Error error = SplitError(params.commandLine);
      error.SetReason(reason);
      throw error;
    }
  }
  if (arguments.empty()) throw SplitError(params.commandLine);
  return arguments;
}

std::unique_ptr<ForkContext> BuildContext(const CreateParams& params,
                                          const std::vector<Common::String>& arguments) {
  std::vector<NativeString> native;
  for (const Common::String& a : arguments) native.push_back(MakeNativeString(a, arguments));
  // Keyed by the converted name; of two names that convert alike the later one wins.
  std::map<std::string, NativeString> environment;
  for (const auto& [name, value] : params.environment) {
    environment.insert_or_assign(MakeNativeString(name, arguments).native,
                                 MakeNativeString(value, arguments));
  }
  return std::make_unique<ForkContext>(std::move(native),
                                       MakeNativeString(params.workingDirectory, arguments),
                                       std::move(environment));
}

void RedirectStdHandle(ForkContext& context, int fd, const StdHandleSpec& spec,
                       const std::vector<Common::String>& arguments) {
  switch (spec.mode) {
    case Inherit:
      return;
    case NullDevice:
      context.SetNullDevice(fd);
      return;
    case File:
      context.SetFile(fd, MakeNativeString(spec.fileName, arguments));
      return;
    case Pipe:
      context.SetPipe(fd);
      return;
  }
  throw Common::Error(kBadHandleMode, MV_SITE("RedirectStdHandle"));
}

class ProcessCreatorPosix final : public Control {
 public:
  // Closing standard input first lets a child that reads to the end of its input finish; the wait
  // that follows has no time-out and could otherwise block on that child.
  ~ProcessCreatorPosix() override {
    if (stdinFd_ >= 0) SafeClose(stdinFd_);
    Wait();
  }

  void Start(const CreateParams& params);

  std::int32_t GetPid() override { return pid_; }
  std::int32_t Wait() override { return WaitFor(0); }
  std::int32_t WaitFor(std::uint32_t timeoutMs) override;
  void Kill() override {
    // With pid_ at -1 the target -pid would be 1, the init process, hence the check. The signal
    // alone does not reap the child; a later wait does.
    if (pid_ != -1) SignalGroup(pid_, SIGKILL);
  }
  std::unique_ptr<o_file> TakeStdinWriter() override {
    if (stdinFd_ < 0) return nullptr;
    auto writer = std::make_unique<InputCommunicationLogic>(stdinFd_);
    stdinFd_ = -1;
    return writer;
  }

 private:
  void EndCapture(pid_t group, std::int64_t deadline);

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  std::unique_ptr<CommunicationLogic> communication_;
};

void ProcessCreatorPosix::Start(const CreateParams& params) {
  const std::vector<Common::String> arguments = BuildArguments(params);
  std::unique_ptr<ForkContext> context = BuildContext(params, arguments);

  const bool out_pipe = params.stdOut.mode == Pipe;
  const bool err_pipe = !params.mergeStdErrToStdOut && params.stdErr.mode == Pipe;
  // Checked before the fork, so a missing sink cannot leave a child already running. Merging makes
  // the stdErr settings irrelevant, its sink included.
  if ((out_pipe && !params.stdOut.sink) || (err_pipe && !params.stdErr.sink)) {
    throw Common::Error(kEmptyCallback, GetMessageStringW(MSG_CHILD_EMPTY_CALLBACK),
                        MV_SITE("PrepareCommunication"));
  }
  if (out_pipe || err_pipe) communication_ = std::make_unique<CommunicationLogic>();

  RedirectStdHandle(*context, 0, params.stdIn, arguments);
  RedirectStdHandle(*context, 1, params.stdOut, arguments);
  if (params.mergeStdErrToStdOut) {
    context->SetMerge();
  } else {
    RedirectStdHandle(*context, 2, params.stdErr, arguments);
  }

  pid_ = ForkProcess(*context);

  // The pipe ends must be taken while the context lives, since its destructor closes those still
  // held.
  if (params.stdIn.mode == Pipe) stdinFd_ = context->TakeParentFd(0);
  if (communication_) {
    if (out_pipe) communication_->SetStdOut(context->TakeParentFd(1), params.stdOut.sink);
    if (err_pipe) communication_->SetStdErr(context->TakeParentFd(2), params.stdErr.sink);
    communication_->Start();
  }
}

std::int32_t ProcessCreatorPosix::WaitFor(std::uint32_t timeoutMs) {
  // Zero stands for no deadline. Child and readers share this one limit: with 5000 ms given and
  // the child gone after 3000, the readers get about 2000.
  const std::int64_t deadline = timeoutMs != 0 ? NowMs() + timeoutMs : 0;
  const pid_t group = pid_;
  const std::int32_t result = WaitChild(pid_, timeoutMs);
  // Once reaped, the pid is free for reuse, so it is forgotten here; group keeps the number for
  // EndCapture.
  pid_ = -1;
  if (communication_) communication_->ChildEnded();
  EndCapture(group, deadline);
  return result;
}

// The readers end with the child. With a time-out, what the child's group still holds
// open at the deadline is cut off, should a reader still be busy then.
void ProcessCreatorPosix::EndCapture(pid_t group, std::int64_t deadline) {
  if (!communication_) return;
  if (deadline != 0 && group != -1) {
    const std::int64_t left = deadline - NowMs();
    // Past the deadline left is negative, and an unclamped cast to unsigned would turn -1 into a
    // wait of 4294967295 ms.
    if (!communication_->WaitReaders(left > 0 ? static_cast<std::uint32_t>(left) : 0)) {
      kill(-group, SIGKILL);
    }
  }
  communication_.reset();
}

}  // namespace

// Returns the exit status, the bare signal number of a killed child (9 for SIGKILL), or -1 when
// there is no child or waitpid fails. With time-out 0 it blocks in waitpid; otherwise it polls,
// and after the time-out it signals and keeps looping until the child is reaped, so the call can
// outlast timeoutMs.
std::int32_t WaitChild(std::int32_t pid, std::uint32_t timeoutMs) {
  if (pid == -1) return -1;
  const std::int64_t start = NowMs();
  int attempts = 0;
  for (;;) {
    int status = 0;
    const pid_t rc = waitpid(pid, &status, timeoutMs != 0 ? WNOHANG : 0);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (rc == 0) {
      const std::int64_t elapsed = NowMs() - start;
      if (elapsed < static_cast<std::int64_t>(timeoutMs)) {
        // Sleeping no longer than what remains keeps the last poll near the limit: 120 ms is slept
        // as about 50, 50 and 20.
        const std::int64_t remaining = timeoutMs - elapsed;
        Common::SleepMilliseconds(
            static_cast<std::uint32_t>(remaining < kPollMs ? remaining : kPollMs));
        continue;
      }
      SignalGroup(pid, attempts < kTermAttempts ? SIGTERM : SIGKILL);
      ++attempts;
      Common::SleepMilliseconds(kSignalGapMs);
      continue;
    }
    if (rc != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return -1;
  }
}

std::shared_ptr<Control> Create(const CreateParams& params) {
  // A run asked to stop starts nothing new.
  Common::ThrowIfStopSignalled();
  auto process = std::make_shared<ProcessCreatorPosix>();
  process->Start(params);
  return process;
}

StdHandleSpec MakeNullHandle() { return {NullDevice, {}, nullptr}; }

// A null sink is accepted here; Start rejects it for captured output but does not look at it for
// standard input.
StdHandleSpec MakePipeHandle(std::shared_ptr<o_file> sink) { return {Pipe, {}, std::move(sink)}; }

}  // namespace ChildProcess
