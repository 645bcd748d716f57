// The checks of the machine against path fixtures and scripted commands: the kernel's
// compiler, the Virtuozzo SDK versions and splitting, and the build tool checks (with the
// real gcc on Debian's kernel headers).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/processor/processor_string.h"
#include "core/text/string_helpers.h"
#include "core/text/token_analyzer.h"
#include "files/process/command_runner.h"
#include "run/checks/build_tools.h"
#include "run/checks/gcc_versions.h"
#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/detect/virtuozzo.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/util/run_directories.h"
#include "run/util/setup_utils.h"
#include "support/captured_log.h"
#include "support/checks_machine.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::CapturedLog;
using test_support::RecordingRunner;
using test_support::WriteFileText;

// Runs the kernel, build tree and tool checks against files below a test directory, with commands
// answered by a recording runner, and compares the errors as well as the commands sent. A typical
// test sets the release, lays out the tree and tmp, scripts the runner and then calls the check.
// Options() and the installed runner outlive a single call, so a test that changes them puts them
// back. One test lets the real gcc run, and another forks so that a check can die midway.
class Machine : public test_support::ChecksMachine {};

TEST_F(Machine, TheKernelsCompilerIsReadFromProcVersion) {
  // The version follows either "gcc version" or "(GCC)", without the date behind it: the first
  // line gives 4.8.5, the third 3.4.6. The Debian line has neither form, and the last one ends
  // before any number, so both give an empty string.
  for (const auto& [line, version] : std::vector<std::pair<std::string, std::string>>{
           {"Linux version 3.10.0 (b@h) (gcc version 4.8.5 20150623 (Red Hat)) #1\n", "4.8.5"},
           {"Linux version 6.1.0 (x@y) (gcc-12 (Debian 12.2.0-14) 12.2.0, GNU ld) #1\n", ""},
           {"Linux version 2.6.9 (x@y) (GCC) 3.4.6 #1\n", "3.4.6"},
           {"Linux version 9 gcc version", ""}}) {
    WriteFileText(dir_.File("version"), line);
    EXPECT_EQ(GetKernelGccVersion(), version) << line;
  }
  fs::remove(dir_.File("version"));
  EXPECT_EQ(GetKernelGccVersion(), "");
  EXPECT_EQ(get_kernel_package_rpm(), "") << "only on yum systems";
}

struct SdkCase {
  const char* name;
  const char* cachedInfo;  // the cache's answer; the repositories answer nothing
  // True needs a version that was found and refused; an SDK that is not there counts as false.
  bool unsupported;
};

class VirtuozzoSdk : public ::testing::TestWithParam<SdkCase> {
 protected:
  void SetUp() override { SetDefConfigFlagsForTesting(LV_VIRTUOZZO); }

  test_support::FreshRun run_;
};

TEST_P(VirtuozzoSdk, VersionsTheVirtuozzoPluginSupports) {
  RecordingRunner runner;
  // With -C yum answers from its cache alone. The second command, without it, keeps two spaces in
  // the place of the option and fails here, so the cached text is the only source of a version.
  runner.Answer("LANG=C yum -C info 'parallels-virtualization-sdk.x86_64'", 0,
                GetParam().cachedInfo);
  runner.Answer("LANG=C yum  info 'parallels-virtualization-sdk.x86_64'", 1, "");
  CapturedLog log;
  EXPECT_EQ(IsVirtuozzoSdkUnsupported(), GetParam().unsupported);
  if (std::string(GetParam().cachedInfo).empty()) {
    EXPECT_NE(log.Text().find(":parallels-virtualization-sdk.x86_64 is missing\n"),
              std::string::npos);
  }
}

// The minor number is compared within its major and as a number: 6.10 passes and 6.9 does not,
// though 6.10 would sort first as text. 7.13 passes and 7.12 fails; a newer major such as 8.0 and
// a bare 7 are unsupported too.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtuozzoSdk,
    ::testing::Values(SdkCase{"V7_13", "Installed Packages\nVersion     : 7.13\n", false},
                      SdkCase{"V6_10", "Available Packages\nVersion     : 6.10\n", false},
                      SdkCase{"V7_12", "Installed Packages\nVersion     : 7.12\n", true},
                      SdkCase{"V6_9", "Installed Packages\nVersion     : 6.9\n", true},
                      SdkCase{"V8_0", "Installed Packages\nVersion     : 8.0\n", true},
                      SdkCase{"V7", "Installed Packages\nVersion     : 7\n", true},
                      SdkCase{"None", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without LV_VIRTUOZZO among the flags the answer is false before any command is sent, which the
// empty list of lines shows.
TEST(VirtuozzoSdk, ElsewhereNothingIsAsked) {
  test_support::FreshRun run;
  SetDefConfigFlagsForTesting(LV_USE_YUM_INSTALL);
  RecordingRunner runner;
  EXPECT_FALSE(IsVirtuozzoSdkUnsupported());
  EXPECT_TRUE(runner.Lines().empty());
}

TEST(Splitting, KeepsEmptyPieces) {
  std::vector<std::string> narrow;
  EXPECT_EQ(SplitByChar("a,,b", ',', narrow), (std::vector<std::string>{"a", "", "b"}));
  std::vector<Common::String> wide;
  SplitAtToken(u"7..13", u".", wide);
  EXPECT_EQ(wide, (std::vector<Common::String>{u"7", u"", u"13"}));
  // Emptied so that the next comparison sees the pieces of one split only.
  wide.clear();
  SplitAtTokens(u"a-b.c", {u"-", u"."}, wide);
  EXPECT_EQ(wide, (std::vector<Common::String>{u"a", u"b", u"c"}));
}

struct KernelVersionCase {
  const char* name;
  const char* release;
  bool passes;
};

class KernelVersion : public Machine, public ::testing::WithParamInterface<KernelVersionCase> {};

TEST_P(KernelVersion, MustBeNewerThan2_6_8) {
  SetRelease(GetParam().release);
  CapturedLog log;
  try {
    check_kernel_version();
    // Reached only when the check did not throw, so a release that should be refused fails here;
    // the handler covers the opposite case.
    EXPECT_TRUE(GetParam().passes);
  } catch (const FatalError& error) {
    EXPECT_FALSE(GetParam().passes);
    EXPECT_EQ(std::string(error.Descr()),
              std::string("You are running kernel version ") + GetParam().release +
                  ". Harbor Protection Agent supports only Linux kernel version 2.6.9 or later.");
  }
}

// The suffix does not lift 2.6.8-rc1 above 2.6.8. An empty release is refused as well, and its
// message then reads "kernel version . Harbor".
INSTANTIATE_TEST_SUITE_P(Cases, KernelVersion,
                         ::testing::Values(KernelVersionCase{"Rc1Of2_6_8", "2.6.8-rc1", false},
                                           KernelVersionCase{"V2_6_9", "2.6.9", true},
                                           KernelVersionCase{"Empty", "", false},
                                           KernelVersionCase{"V2_4", "2.4.21-4.EL", false},
                                           KernelVersionCase{"V6_1", "6.1.0-18-amd64", true}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Text(const Common::Error& error) { return GetErrorTextUtf8(error); }
// The message alone, for exact comparison; Text serves to explain a failed expectation.
std::string MessageOf(const Common::Error& error) {
  return Utf16ToUtf8String(error.Message().c_str());
}

TEST_F(Machine, WithSkipPrereqCheckTheBuildTreeIsNotLookedFor) {
  SetRelease("6.1.0-18-amd64");
  // No build tree is made here, so without the option the check would end in kBuildCheckFailed, as
  // in the next test. The option is cleared right after the call, before an expectation can fail.
  Options().skipPrereqCheck = 1;
  const Common::Error error = check_build_dir();
  Options().skipPrereqCheck = 0;
  EXPECT_FALSE(error) << Text(error);
  EXPECT_TRUE(runner_.Lines().empty());
}

TEST_F(Machine, AMissingBuildTreeIsNamedWithTheArticle) {
  SetRelease("6.1.0-18-amd64");
  const std::string tree = dir_.File("modules/6.1.0-18-amd64/build");
  // First nothing has the name, then a regular file does. Both give the same error, so it is not
  // enough that the path exists: it must be a directory.
  for (bool regularFile : {false, true}) {
    if (regularFile) WriteFileText(Modules("build"), "not a directory");
    const Common::Error error = check_build_dir();
    EXPECT_EQ(error.Code(), kBuildCheckFailed);
    EXPECT_EQ(MessageOf(error),
              "Failed to find directory '" + tree +
                  "' that contains the kernel sources required for the installation.\nYou can "
                  "manually install the sources that exactly match your kernel version or update "
                  "the kernel to the version of the sources that you have.\nThen, repeat the "
                  "installation.\nFor more information, see "
                  "https://kb.tolvane.example/kernel/sources.");
    EXPECT_STREQ(error.Function(), "check_build_dir");
  }
}

// The release's build tree links to the headers package of Debian's 6.1 kernel, as a
// distribution's kernel-devel package does.
TEST_F(Machine, AFixtureTreeOnDebiansHeadersCompilesWithTheRealGcc) {
  std::string headers;
  for (const auto& entry : fs::directory_iterator("/usr/src")) {
    const std::string name = entry.path().filename().string();
    // Debian splits the headers into an -amd64 and a -common package, and only the first is the
    // tree to build against. With several installed, the last one the iterator gives is taken.
    if (name.rfind("linux-headers-", 0) == 0 && name.find("-amd64") != std::string::npos) {
      headers = entry.path().string();
    }
  }
  if (headers.empty()) GTEST_SKIP() << "needs linux-headers-amd64";
  SetRelease("6.1.0-18-amd64");
  fs::create_symlink(headers, Modules("build"));
  fs::create_directories(dir_.File("tmp"));
  // Takes the fixture's recording runner out, so that gcc really runs. The runner goes back
  // straight after the check, before the expectations and the fixture's teardown.
  Common::CommandRunner* previous = Common::CommandRunner::Install(nullptr);  // the launcher
  const Common::Error error = check_build_dir();
  Common::CommandRunner::Install(previous);
  EXPECT_FALSE(error) << Text(error);
  EXPECT_TRUE(fs::is_empty(dir_.File("tmp"))) << "the private directory is removed";
}

struct CompileCase {
  const char* name;
  int status;  // gcc's exit code
  // Null when the compile succeeds; {0} stands for the log's path, which is known only after the
  // run because the directory's name is new each time.
  const char* message;
  bool kept;  // the private directory stays
};

class BuildTreeCompile : public Machine, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(BuildTreeCompile, TellsAMissingCompilerFromAFailedCompile) {
  SetRelease("6.1.0-18-amd64");
  fs::create_directories(Modules("build"));
  fs::create_directories(dir_.File("tmp"));
  runner_.AnswerContaining("gcc -c -I", GetParam().status);
  const Common::Error error = check_build_dir();
  ASSERT_EQ(runner_.Lines().size(), 1u);
  const std::string command = runner_.Lines()[0];
  // Only the start of the command is compared, since what follows "mvsetup." differs from run to
  // run.
  EXPECT_EQ(command.rfind("gcc -c -I'" + dir_.File("modules/6.1.0-18-amd64/build/include") +
                              "' -DMODULE -D__KERNEL__ '" + dir_.File("tmp/mvsetup."),
                          0),
            0u)
      << command;
  std::vector<fs::path> made;
  for (const auto& entry : fs::directory_iterator(dir_.File("tmp"))) made.push_back(entry.path());
  // Also guards made[0] below: the cases that get that far are those that keep the directory.
  ASSERT_EQ(made.size(), GetParam().kept ? 1u : 0u);
  if (GetParam().message == nullptr) {
    EXPECT_FALSE(error) << Text(error);
    return;
  }
  std::string message = GetParam().message;
  const std::string log = (made[0] / "test.log").string();
  if (message.find("{0}") != std::string::npos) message.replace(message.find("{0}"), 3, log);
  EXPECT_EQ(error.Code(), kBuildCheckFailed);
  EXPECT_EQ(MessageOf(error), message);
  EXPECT_STREQ(error.Function(), "check_gcc");
  // The scripted runner compiles nothing, so the log holds just the command line.
  EXPECT_EQ(test_support::ReadFileText(log), command + "\n");
  EXPECT_EQ(test_support::ReadFileText((made[0] / "test.c").string()), "int test_fun(void){};\n");
}

// 127 is the shell's status for a command it cannot find, which is how a missing gcc is told from
// one that ran and failed with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildTreeCompile,
    ::testing::Values(CompileCase{"Compiles", 0, nullptr, false},
                      CompileCase{"NoGcc", 127,
                                  "GCC is not installed on the system. Please install it manually.",
                                  true},
                      CompileCase{"Fails", 1, "Failed to compile the test module. See {0}.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The check's directory is marked as a running setup's while the compiler runs: a run killed
// then leaves it to the start of the next one, which removes it.
TEST_F(Machine, AKilledChecksDirectoryGoesAtTheNextStart) {
  SetRelease("6.1.0-18-amd64");
  fs::create_directories(Modules("build"));
  fs::create_directories(dir_.File("tmp"));
  const pid_t pid = fork();
  if (pid == 0) {
    // Runs in the child in place of gcc, at the moment when the directory exists and has to be
    // marked.
    runner_.AnswerIf(
        [this](const std::string& line) {
          if (line.rfind("gcc -c -I", 0) != 0) return false;
          for (const auto& entry : fs::directory_iterator(dir_.File("tmp"))) {
            const int fd = open((entry.path() / ".mvsetup-alive").c_str(), O_RDONLY | O_CLOEXEC);
            // flock belongs to the open file description, so this second open conflicts with a
            // lock held by the check even within the same process. Being refused the lock is
            // therefore the proof that the mark is held.
            const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
            // _exit runs no destructors, so the directory stays behind as after a kill, and the
            // child does not clean up the fixture it shares with the parent. The kernel drops the
            // lock when the process ends.
            _exit(held ? 0 : 1);  // killed while the compiler runs
          }
          _exit(2);
        },
        0);
    check_build_dir();
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "1: not marked, 2: no directory, 3: no compiler run";
  // Without this the last expectation could pass although the child had left nothing to remove.
  ASSERT_FALSE(fs::is_empty(dir_.File("tmp")));
  const std::vector<std::string> places = RunDirectoryPlaces();
  // The start of a run can find the directory only if tmp is among the places it looks in.
  EXPECT_NE(std::find(places.begin(), places.end(), dir_.File("tmp")), places.end());
  RemoveDeadRunDirectories({dir_.File("tmp")});
  EXPECT_TRUE(fs::is_empty(dir_.File("tmp")));
}

// A failed check keeps its directory for the log it names: not as a killed run's.
TEST_F(Machine, AFailedChecksDirectoryStaysForItsLog) {
  SetRelease("6.1.0-18-amd64");
  fs::create_directories(Modules("build"));
  fs::create_directories(dir_.File("tmp"));
  runner_.AnswerContaining("gcc -c -I", 1);
  ASSERT_TRUE(check_build_dir());
  RemoveDeadRunDirectories({dir_.File("tmp")});
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.File("tmp"))) {
    left.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified. Sorted, the "mvsetup." directory comes before test.c and
  // test.log; a remaining ".mvsetup-alive" would be a fourth entry.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(left[1], "test.c");
  EXPECT_EQ(left[2], "test.log");
}

TEST(BuildTools, AToolThatDoesNotAnswerIsNamedMissing) {
  RecordingRunner runner;
  // Only perl gets an answer; make has none scripted and is reported as not installed. The tool's
  // name is quoted in the command.
  runner.Answer("'perl' --version", 0, "This is perl 5\n");
  EXPECT_FALSE(check_package("perl"));
  const Common::Error error = check_package("make");
  EXPECT_EQ(error.Code(), kBuildCheckFailed);
  EXPECT_EQ(MessageOf(error), "Package 'make' is not installed. Please install it manually.");
  EXPECT_STREQ(error.Function(), "check_package");
  EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"'perl' --version", "'make' --version"}));
}

}  // namespace
