// The end of a run that an error left: each kind of error thrown out of the steps becomes
// the message, the report's result and the exit code. Each case runs in a forked child,
// since the report writes its result line when the process ends.
#include "setup/entry/run_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/report/file_report.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

struct Ending {
  int status = -1;
  std::string err;
  std::string report;
};

// Runs `steps` through RunCatchingErrors in a child whose standard error and report go
// into `dir`; the process's report may have been made by an earlier test, so the child
// tells where it writes.
Ending EndOf(const std::function<int()>& steps) {
  test_support::TempDir dir;
  const pid_t pid = fork();
  if (pid == 0) {
    test_support::ScopedSystemPath state(Common::SystemPath::kReportStateDir,
                                         dir.File("state") + "/");
    test_support::ScopedSystemPath log(Common::SystemPath::kReportLogDir, dir.path() + "/");
    const int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    test_support::WriteFileText(dir.File("report-path"), FileReport::Instance().Path());
    std::exit(RunCatchingErrors(steps));
  }
  Ending ending;
  int status = 0;
  waitpid(pid, &status, 0);
  ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ending.err = test_support::ReadFileText(dir.File("stderr"));
  const std::string report = test_support::ReadFileText(dir.File("report-path"));
  if (!report.empty()) ending.report = test_support::ReadFileText(report);
  return ending;
}

struct EndingCase {
  const char* name;
  std::function<int()> steps;
  int status;
  std::string message;  // how standard error starts
  std::string result;   // how the report's result line starts
};

class RunEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(RunEnding, IsReported) {
  const Ending ending = EndOf(GetParam().steps);
  EXPECT_EQ(ending.status, GetParam().status);
  EXPECT_EQ(ending.err.rfind(GetParam().message, 0), 0u) << ending.err;
  const std::size_t result = ending.report.find("[Result] ");
  ASSERT_NE(result, std::string::npos) << ending.report;
  EXPECT_EQ(ending.report.substr(result).rfind(GetParam().result, 0), 0u) << ending.report;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunEnding,
    ::testing::Values(
        EndingCase{"Success", [] { return 0; }, 0, "",
                   "[Result] Success [Code] 0 [Description] \n"},
        EndingCase{
            "CommonError",
            []() -> int { throw Common::Error(0x2470001, "transfer", MV_ERROR_SITE("Steps")); }, 1,
            "Error 0x2470001: transfer\n| ",
            "[Result] Failed [Code] 38207489 [Description] Error 0x2470001: transfer\\n| "},
        EndingCase{"FatalError", []() -> int { RaiseFatalMessage(u"The disk is full"); }, 1,
                   "The disk is full\n",
                   "[Result] Failed [Code] 1 [Description] The disk is full\n"},
        EndingCase{"AllocationFailure", []() -> int { throw std::bad_alloc(); }, 1,
                   "std::bad_alloc\n", "[Result] Failed [Code] 1 [Description] std::bad_alloc\n"},
        EndingCase{"LibraryException",
                   []() -> int { throw std::runtime_error("yaml-cpp: bad file: line 2"); }, 1,
                   "yaml-cpp: bad file: line 2\n",
                   "[Result] Failed [Code] 1 [Description] yaml-cpp: bad file: line 2\n"},
        EndingCase{"ExceptionWithoutText", []() -> int { throw std::runtime_error(""); }, 1,
                   "Unknown error\n", "[Result] Failed [Code] 1 [Description] Unknown error\n"},
        EndingCase{"AnythingElse", []() -> int { throw 42; }, 1, "Unknown error\n",
                   "[Result] Failed [Code] 1 [Description] Unknown error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
