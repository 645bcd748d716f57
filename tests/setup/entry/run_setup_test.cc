// The end of a run that an error left: each kind of error thrown out of the steps becomes
// the message, the report's result and the exit code. Each case runs in a fresh process of
// this binary: the report is the process's one, made on first use, and writes its result
// line when the process ends.
#include "setup/entry/run_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/error/error.h"
#include "core/linux/stop_signals.h"
#include "core/linux/system_paths.h"
#include "core/time/pause.h"
#include "run/errors/installer_error.h"
#include "run/options/options_file.h"
#include "run/util/resource_extract.h"
#include "setup/report/file_report.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kCaseVariable = "MV_RUN_ENDING_CASE";
constexpr const char* kDirVariable = "MV_RUN_ENDING_DIR";

struct EndingCase {
  const char* name;
  std::function<int()> steps;
  int status;
  std::string message;  // how standard error starts
  std::string result;   // how the report's result line starts
};

const std::vector<EndingCase>& Cases() {
  static const std::vector<EndingCase> cases = {
      {"Success", [] { return 0; }, 0, "", "[Result] Success [Code] 0 [Description] \n"},
      {"CommonError",
       []() -> int { throw Common::Error(0x2470001, "transfer", MV_ERROR_SITE("Steps")); }, 1,
       "Error 0x2470001: transfer\n| ",
       "[Result] Failed [Code] 38207489 [Description] Error 0x2470001: transfer\\n| "},
      {"FatalError", []() -> int { RaiseFatalMessage(u"The disk is full"); }, 1,
       "The disk is full\n", "[Result] Failed [Code] 1 [Description] The disk is full\n"},
      // The options file throws its message for the entry to show.
      {"UnusableOptionsFile",
       []() -> int {
         ReadOptionsFile("/nonexistent/opts", "setup");
         return 0;
       },
       1, "/nonexistent/opts handle error\n",
       "[Result] Failed [Code] 1 [Description] /nonexistent/opts handle error\n"},
      // A failed extraction ends the process where it stands; the entry's recorder puts
      // it into the report first.
      {"FailedExtraction",
       []() -> int {
         ExtractResource("no-such-member", nullptr, false);
         return 0;
       },
       255, "Failed to open file 'ZipData': no-such-member\nno-such-member\n",
       "[Result] Failed [Code] 255 [Description] Failed to open file 'ZipData': no-such-member\n"},
      {"AllocationFailure", []() -> int { throw std::bad_alloc(); }, 1, "std::bad_alloc\n",
       "[Result] Failed [Code] 1 [Description] std::bad_alloc\n"},
      {"LibraryException", []() -> int { throw std::runtime_error("yaml-cpp: bad file: line 2"); },
       1, "yaml-cpp: bad file: line 2\n",
       "[Result] Failed [Code] 1 [Description] yaml-cpp: bad file: line 2\n"},
      {"ExceptionWithoutText", []() -> int { throw std::runtime_error(""); }, 1, "Unknown error\n",
       "[Result] Failed [Code] 1 [Description] Unknown error\n"},
      {"AnythingElse", []() -> int { throw 42; }, 1, "Unknown error\n",
       "[Result] Failed [Code] 1 [Description] Unknown error\n"},
      // A stop signal ends the run as a failure that names it, at its next wait, whatever
      // failed meanwhile (the error is not shown), and even when the steps got to their end.
      {"StopSignalDuringAWait",
       []() -> int {
         Common::CatchStopSignals();
         raise(SIGTERM);
         Common::Pause(60000);
         return 0;
       },
       143, "Stopped by SIGTERM (signal 15)\n",
       "[Result] Failed [Code] 143 [Description] Stopped by SIGTERM (signal 15)\n"},
      {"FailureAfterAStopSignal",
       []() -> int {
         Common::CatchStopSignals();
         raise(SIGINT);
         RaiseFatalMessage(u"rpm failed");
       },
       130, "Stopped by SIGINT (signal 2)\n",
       "[Result] Failed [Code] 130 [Description] Stopped by SIGINT (signal 2)\n"},
      {"StopSignalAtTheEnd",
       []() -> int {
         Common::CatchStopSignals();
         raise(SIGHUP);
         return 0;
       },
       129, "Stopped by SIGHUP (signal 1)\n",
       "[Result] Failed [Code] 129 [Description] Stopped by SIGHUP (signal 1)\n"},
  };
  return cases;
}

// The fresh process of one case: its report and standard error go into the directory.
TEST(RunEndingChild, EndsTheRun) {
  const char* name = std::getenv(kCaseVariable);
  const char* dir = std::getenv(kDirVariable);
  if (name == nullptr || dir == nullptr) GTEST_SKIP() << "run by RunEnding";
  for (const EndingCase& c : Cases()) {
    if (std::string(c.name) != name) continue;
    test_support::ScopedSystemPath state(Common::SystemPath::kReportStateDir,
                                         std::string(dir) + "/state/");
    test_support::ScopedSystemPath log(Common::SystemPath::kReportLogDir, std::string(dir) + "/");
    FileReport::Instance();
    std::exit(RunCatchingErrors(c.steps));
  }
  FAIL() << "no case " << name;
}

struct Ending {
  int status = -1;
  std::string err;
  std::string report;
};

Ending EndOf(const std::string& name) {
  test_support::TempDir dir;
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = open("/dev/null", O_WRONLY);
    dup2(err, 2);
    dup2(out, 1);
    setenv(kCaseVariable, name.c_str(), 1);
    setenv(kDirVariable, dir.path().c_str(), 1);
    execl("/proc/self/exe", "setup_test", "--gtest_filter=RunEndingChild.EndsTheRun",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Ending ending;
  int status = 0;
  waitpid(pid, &status, 0);
  ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ending.err = test_support::ReadFileText(dir.File("stderr"));
  ending.report = test_support::ReadFileText(dir.File(FileReport::kFileName));
  return ending;
}

class RunEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(RunEnding, IsReported) {
  const Ending ending = EndOf(GetParam().name);
  EXPECT_EQ(ending.status, GetParam().status) << ending.err;
  EXPECT_EQ(ending.err.rfind(GetParam().message, 0), 0u) << ending.err;
  const std::size_t result = ending.report.find("[Result] ");
  ASSERT_NE(result, std::string::npos) << ending.report;
  EXPECT_EQ(ending.report.substr(result).rfind(GetParam().result, 0), 0u) << ending.report;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnding, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
