// The recording command runner: while it exists it is the process's command runner, so
// code that decides what to run is tested without starting a process. Each command line
// gets the answer scripted for it (exit status and standard output); every call is
// recorded in order.
//
//   test_support::RecordingRunner runner;
//   runner.Answer("df -k '/usr/lib' --output=avail | tail -1", 0, "870400\n");
//   RunCheck();
//   EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"df -k '/usr/lib' ..."}));
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/process/command_runner.h"

namespace test_support {

class RecordingRunner final : public Common::CommandRunner {
 public:
  // Signal: a started command was signalled (its line, the signal number).
  enum class Kind { Run, Start, System, Signal };
  struct Call {
    Kind kind;
    std::string line;
    Common::CommandOptions options;
    bool captured;   // Run with an output string
    int signal = 0;  // Signal only
  };
  struct Reply {
    int status = 0;
    std::string output;
  };

  RecordingRunner();
  ~RecordingRunner() override;
  RecordingRunner(const RecordingRunner&) = delete;
  RecordingRunner& operator=(const RecordingRunner&) = delete;

  // Answers for `line` exactly. Answers given for one line are used in order, the last
  // one again for every later call.
  void Answer(const std::string& line, int status, std::string output = "");
  // Answers for every line the predicate accepts (tried after the exact answers, in the
  // order given).
  void AnswerIf(std::function<bool(const std::string&)> matches, int status,
                std::string output = "");
  // Answers for lines containing `fragment`.
  void AnswerContaining(const std::string& fragment, int status, std::string output = "");
  // Lines the predicate accepts run for real (through the runner that was current before,
  // normally the launcher) and are recorded too; tried before every answer. For read-only
  // queries of real tools, such as "rpm -qp" on a test package.
  void RunRealIf(std::function<bool(const std::string&)> matches);
  // Calls of exactly `line` run `replacement` for real instead (through the same runner) and
  // are recorded as `line`: a stand-in that behaves as a real process does, such as a child
  // that leaves a process of its own holding the output open.
  void RunInstead(const std::string& line, std::string replacement);
  // The answer for lines nobody scripted (127, "command not found", unless set).
  void SetDefault(int status, std::string output = "");

  std::vector<Call> Calls() const;
  // The command lines of every call, in order (a signalled command's line again).
  std::vector<std::string> Lines() const;
  // The calls of one kind, in order.
  std::vector<Call> CallsOf(Kind kind) const;

  int Run(const std::string& commandLine, const Common::CommandOptions& options,
          std::string* output) override;
  std::unique_ptr<Common::RunningCommand> Start(const std::string& commandLine,
                                                const Common::CommandOptions& options) override;
  int System(const std::string& commandLine) override;

 private:
  friend class ScriptedCommand;
  struct Rule {
    std::string line;  // exact line, when `matches` is empty
    std::function<bool(const std::string&)> matches;
    std::vector<Reply> replies;
    std::size_t used = 0;
  };
  Reply Next(Kind kind, const std::string& line, const Common::CommandOptions& options,
             bool captured);
  void RecordSignal(const std::string& line, const Common::CommandOptions& options, int signal);
  // Records the call when it is to run for real: the line to run then, else none.
  std::optional<std::string> RecordReal(Kind kind, const std::string& line,
                                        const Common::CommandOptions& options, bool captured);

  mutable std::mutex mutex_;
  std::vector<Rule> exact_;
  std::vector<Rule> patterns_;
  Reply default_{127, ""};
  std::vector<Call> calls_;
  std::vector<std::function<bool(const std::string&)>> real_;
  std::map<std::string, std::string> instead_;
  Common::CommandRunner* outer_;  // the runner current before: where real lines run
  Common::CommandRunner* previous_;
};

}  // namespace test_support
