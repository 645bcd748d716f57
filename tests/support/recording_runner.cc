/*
 * Answers command lines from a script kept in memory and logs each call, under one mutex. Run,
 * Start and System first ask RecordReal whether the line is to run for real; if so, the call goes
 * to the runner that was current before. Otherwise Next logs it and picks the reply: exact rules
 * first, then patterns, then the default. A started command gets its reply as a ScriptedCommand,
 * which reports signals back to the runner, so the runner has to outlive it.
 */
#include "support/recording_runner.h"

#include <sys/mman.h>
#include <unistd.h>

#include "core/linux/unique_fd.h"

namespace test_support {

// A started command whose output is the scripted text: a memory file read from the start.
// A signal is recorded with the runner until the command is waited for.
class ScriptedCommand final : public Common::RunningCommand {
 public:
  ScriptedCommand(RecordingRunner& runner, std::string line, Common::CommandOptions options,
                  const std::string& output, int status)
      : runner_(runner), line_(std::move(line)), options_(std::move(options)), status_(status) {
    fd_.reset(memfd_create("scripted-output", MFD_CLOEXEC));
    if (fd_ && !output.empty()) {
      (void)!write(fd_.get(), output.data(), output.size());
      // Writing moved the file offset to the end, and the reader shares that offset: without the
      // rewind, a 7-byte output would read as empty. An empty output needs neither step, since the
      // first read already meets the end.
      lseek(fd_.get(), 0, SEEK_SET);
    }
  }
  int OutputFd() const override { return fd_.get(); }
  // No process stands behind the command, so there is no id to give.
  int Pid() const override { return -1; }
  int Wait() override {
    waited_ = true;
    // Closes the output, so a caller has to read it before waiting. Waiting again gives the same
    // status.
    fd_.reset();
    return status_;
  }
  bool Signal(int signal) override {
    if (waited_) return false;
    runner_.RecordSignal(line_, options_, signal);
    return true;
  }

 private:
  RecordingRunner& runner_;
  std::string line_;
  Common::CommandOptions options_;
  Common::UniqueFd fd_;
  int status_;
  bool waited_ = false;
};

// outer_ is declared before previous_ and so is set first, while Current() is still the earlier
// runner. In the other order it could name this object, and a real line would come back here
// without end.
RecordingRunner::RecordingRunner()
    : outer_(&Common::CommandRunner::Current()), previous_(Common::CommandRunner::Install(this)) {}

RecordingRunner::~RecordingRunner() { Common::CommandRunner::Install(previous_); }

void RecordingRunner::Answer(const std::string& line, int status, std::string output) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (Rule& rule : exact_) {
    if (rule.line == line) {
      // A further answer for a known line joins that line's queue; a second rule for it would
      // never be reached, as the first match wins.
      rule.replies.push_back({status, std::move(output)});
      return;
    }
  }
  exact_.push_back({line, {}, {{status, std::move(output)}}, 0});
}

void RecordingRunner::AnswerIf(std::function<bool(const std::string&)> matches, int status,
                               std::string output) {
  std::lock_guard<std::mutex> hold(mutex_);
  patterns_.push_back({"", std::move(matches), {{status, std::move(output)}}, 0});
}

void RecordingRunner::AnswerContaining(const std::string& fragment, int status,
                                       std::string output) {
  AnswerIf([fragment](const std::string& line) { return line.find(fragment) != std::string::npos; },
           status, std::move(output));
}

void RecordingRunner::SetDefault(int status, std::string output) {
  std::lock_guard<std::mutex> hold(mutex_);
  default_ = {status, std::move(output)};
}

std::vector<RecordingRunner::Call> RecordingRunner::Calls() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}

std::vector<RecordingRunner::Call> RecordingRunner::CallsOf(Kind kind) const {
  std::vector<Call> selected;
  for (Call& call : Calls()) {
    // Calls() returned a copy, so moving out of it leaves the log whole.
    if (call.kind == kind) selected.push_back(std::move(call));
  }
  return selected;
}

void RecordingRunner::RecordSignal(const std::string& line, const Common::CommandOptions& options,
                                   int signal) {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.push_back({Kind::Signal, line, options, false, signal});
}

std::vector<std::string> RecordingRunner::Lines() const {
  std::vector<std::string> lines;
  for (const Call& call : Calls()) lines.push_back(call.line);
  return lines;
}

void RecordingRunner::RunRealIf(std::function<bool(const std::string&)> matches) {
  std::lock_guard<std::mutex> hold(mutex_);
  real_.push_back(std::move(matches));
}

void RecordingRunner::RunInstead(const std::string& line, std::string replacement) {
  std::lock_guard<std::mutex> hold(mutex_);
  instead_[line] = std::move(replacement);
}

// A replacement wins over the predicates. With no match nothing is logged, which leaves that to
// Next, so a call is logged once. The lock ends with this method and is not held while the real
// command runs. The predicates do run under it and must not call back into this runner.
std::optional<std::string> RecordingRunner::RecordReal(Kind kind, const std::string& line,
                                                       const Common::CommandOptions& options,
                                                       bool captured) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto replaced = instead_.find(line);
  if (replaced != instead_.end()) {
    calls_.push_back({kind, line, options, captured});
    return replaced->second;
  }
  for (const auto& matches : real_) {
    if (!matches(line)) continue;
    calls_.push_back({kind, line, options, captured});
    return line;
  }
  return std::nullopt;
}

RecordingRunner::Reply RecordingRunner::Next(Kind kind, const std::string& line,
                                             const Common::CommandOptions& options, bool captured) {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.push_back({kind, line, options, captured, 0});
  auto take = [](Rule& rule) {
    // With two replies, calls one, two and three take index 0, 1 and 1. A rule is created with one
    // reply, so the subtraction cannot wrap below zero.
    const Reply& reply = rule.replies[std::min(rule.used, rule.replies.size() - 1)];
    ++rule.used;
    return reply;
  };
  for (Rule& rule : exact_) {
    if (rule.line == line) return take(rule);
  }
  // Patterns are tried in the order they were added, so a broad one hides a narrower one added
  // later.
  for (Rule& rule : patterns_) {
    if (rule.matches(line)) return take(rule);
  }
  return default_;
}

int RecordingRunner::Run(const std::string& commandLine, const Common::CommandOptions& options,
                         std::string* output) {
  if (const auto real = RecordReal(Kind::Run, commandLine, options, output != nullptr)) {
    return outer_->Run(*real, options, output);
  }
  Reply reply = Next(Kind::Run, commandLine, options, output != nullptr);
  if (output != nullptr) *output = std::move(reply.output);
  return reply.status;
}

std::unique_ptr<Common::RunningCommand> RecordingRunner::Start(
    const std::string& commandLine, const Common::CommandOptions& options) {
  // A started command's output can always be read through its descriptor, so the call is logged as
  // captured.
  if (const auto real = RecordReal(Kind::Start, commandLine, options, true)) {
    return outer_->Start(*real, options);
  }
  const Reply reply = Next(Kind::Start, commandLine, options, true);
  return std::make_unique<ScriptedCommand>(*this, commandLine, options, reply.output, reply.status);
}

int RecordingRunner::System(const std::string& commandLine) {
  if (const auto real = RecordReal(Kind::System, commandLine, {}, false)) {
    return outer_->System(*real);
  }
  // The scripted text is dropped here, as System has no output to return. A status of 3 comes back
  // as 768 and 127 as 32512; a negative one is passed on unshifted, like the -1 of a failed
  // system(3).
  const Reply reply = Next(Kind::System, commandLine, {}, false);
  // system(3) returns a wait status: the exit code in the second byte.
  return reply.status < 0 ? reply.status : (reply.status & 0xFF) << 8;
}

}  // namespace test_support
