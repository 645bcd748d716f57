// The fixture of the registration strategies' tests without root: a fresh run, the trace
// log captured (and searched for the run's secrets at the end), the recording
// command runner answering for the registration tool, pauses recorded, the options files
// made below a private directory instead of /var/run, the scripted operator, and the
// options record a test fills and hands to the strategy it makes.
//
//   TEST_F(ToolRun, ...) {
//     options_.token = "t";
//     RegisterMspWithTokenHelper helper(options_);
//     ...; EXPECT_EQ(runner_.Lines().size(), 31u);
//   }
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "registration/strategy/registration_options.h"
#include "support/captured_log.h"
#include "support/option_secrets.h"
#include "support/pause_recorder.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scripted_operator.h"
#include "support/secret_check.h"
#include "support/temp_dir.h"

namespace strategy_test {

inline constexpr const char* kEnlister = "/usr/lib/Tolvane/EnlisterTool/Enlister";

// What the registration tool found when it ran: its options file's text and mode.
struct SeenFile {
  std::string text;
  unsigned mode = 0;
  bool present = false;
};

class StrategyFixture : public ::testing::Test {
 protected:
  StrategyFixture() {
    runner_.AnswerIf(
        [this](const std::string& line) {
          if (line.rfind(std::string(kEnlister) + " -f ", 0) != 0) return false;
          Look(line.substr(std::string(kEnlister).size() + 4));
          return false;
        },
        0);
  }

  // Answers every run of the tool with `status` and `output` after `failures` runs that
  // exit with `failedStatus`.
  void ScriptTool(int status, const std::string& output = "", int failures = 0,
                  int failedStatus = 1) {
    runner_.AnswerIf(
        [this, failures](const std::string& line) {
          return IsToolRun(line) && toolRuns_ < failures && ++toolRuns_ > 0;
        },
        failedStatus, output);
    runner_.AnswerIf([](const std::string& line) { return IsToolRun(line); }, status, output);
  }
  static bool IsToolRun(const std::string& line) {
    return line.rfind(std::string(kEnlister) + " -f ", 0) == 0;
  }
  std::vector<std::string> ToolLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : runner_.Lines()) {
      if (IsToolRun(line)) lines.push_back(line);
    }
    return lines;
  }
  // The options files below the private /var/run, "" when none is left.
  std::string OptionsDir() const { return varRun_.path() + "/Tolvane"; }

  // No secret the strategy's options hold, nor one with the test's mark, reaches the trace
  // log.
  void TearDown() override {
    EXPECT_TRUE(test_support::HoldsNoSecret(log_.Text(), test_support::OptionSecrets(options_)));
  }

  test_support::FreshRun fresh_;
  test_support::CapturedLog log_{3};
  test_support::RecordingRunner runner_;
  test_support::PauseRecorder pauses_;
  test_support::TempDir varRun_;
  test_support::ScopedSystemPath varRunPath_{Common::SystemPath::kVarRun, varRun_.path()};
  test_support::ScriptedOperator op_;
  Registration::RegistrationOptions options_;
  std::vector<SeenFile> seen_;  // one per tool run

 private:
  void Look(const std::string& path) {
    SeenFile file;
    struct stat info {};
    file.present = stat(path.c_str(), &info) == 0;
    file.mode = info.st_mode & 07777;
    file.text = test_support::ReadFileText(path);
    seen_.push_back(file);
  }
  int toolRuns_ = 0;
};

}  // namespace strategy_test
