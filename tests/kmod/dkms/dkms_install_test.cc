// The dkms install of one kernel-module package: what each of dkms's answers leads to,
// the build offer and the build under its progress window, the precompiled modules and the
// distribution's extra options, on fixture machines with a recording command runner and a
// scripted operator. dkms 3.0.10's own texts are the fixtures where it has one.
#include "kmod/dkms/dkms_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/linux/shell_quote.h"
#include "kmod/dkms/build_clock.h"
#include "kmod/dkms/dkms_impl.h"
#include "kmod/kmod_test_util.h"
#include "run/detect/system_detect.h"
#include "run/operator/unattended_operator.h"
#include "support/recording_runner.h"
#include "support/scripted_operator.h"

namespace {

using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// The kernel release the fixture reports; the dkms texts, the paths and kModules below all repeat
// it and have to change with it.
constexpr char kRelease[] = "6.1.0-18-amd64";
// Answers are matched on the whole line, so blanks count: the install and build lines have two
// before 2>&1, the uninstall line one.
constexpr char kInstall[] = "LANG=C /usr/sbin/dkms install -m 'fsguard' -v '1.1-1602'  2>&1";
constexpr char kBuild[] = "LANG=C /usr/sbin/dkms build -m 'fsguard' -v '1.1-1602'  2>&1";
constexpr char kUninstall[] = "LANG=C /usr/sbin/dkms uninstall -m 'fsguard' -v '1.1-1602' 2>&1";
constexpr char kLoadTarball[] =
    "LANG=C /usr/sbin/dkms ldtarball --force --archive "
    "'/usr/lib/Tolvane/kernel_modules/fsguard-1.1-1602-all.tar.gz' 2>&1";

// What dkms 3.0.10 says.
constexpr char kInstalled310[] =
    "\nfsguard.ko:\nRunning module version sanity check.\n - Original module\n"
    "   - No original module exists within this kernel\n - Installation\n"
    "   - Installing to /lib/modules/6.1.0-18-amd64/updates/dkms/\ndepmod...\n";
// "already installed on kernel" means this very version is in place and counts as success, unlike
// "already installed at version", which names another version and leads to an uninstall.
constexpr char kAlreadyInstalled310[] =
    "Module fsguard/1.1-1602 already installed on kernel 6.1.0-18-amd64 (x86_64), skip. You may "
    "override by specifying --force.\n";
// Reported by the install when it finds no headers to build with; the tests expect the offer to
// build in reply.
constexpr char kNoHeaders310[] =
    "Sign command: /lib/modules/6.1.0-18-amd64/build/scripts/sign-file\n"
    "Binary /lib/modules/6.1.0-18-amd64/build/scripts/sign-file not found, modules won't be "
    "signed\nError! Your kernel headers for kernel 6.1.0-18-amd64 cannot be found at "
    "/lib/modules/6.1.0-18-amd64/build or /lib/modules/6.1.0-18-amd64/source.\nPlease install "
    "the linux-headers-6.1.0-18-amd64 package or use the --kernelsourcedir option to tell DKMS "
    "where it's located.\n";
// Holds neither the completion text nor "already been built on", so the verdict on it rests on the
// exit status.
constexpr char kBuildFailed310[] =
    "\nBuilding module:\nCleaning build area...\nmake -j15 KERNELRELEASE=6.1.0-18-amd64 -C "
    "/lib/modules/6.1.0-18-amd64/build M=/var/lib/dkms/fsguard/1.1-1602/build modules...(bad "
    "exit status: 2)\nError! Bad return status for module build on kernel: 6.1.0-18-amd64 "
    "(x86_64)\nConsult /var/lib/dkms/fsguard/1.1-1602/build/make.log for more information.\n";

// Milliseconds from a list, one a call; the last again when the list is used up.
class FakeClock final : public BuildClock {
 public:
  // Puts itself in place as the clock the build reads and remembers the one before, so the fake
  // has to be a local of the test and outlive the build call.
  explicit FakeClock(std::vector<std::uint64_t> times) : times_(std::move(times)) {
    previous_ = BuildClock::Install(this);
  }
  ~FakeClock() override { BuildClock::Install(previous_); }
  std::uint64_t NowMilliseconds() override {
    // Readings beyond the list repeat its last time. The list needs at least one entry: with none,
    // size() - 1 wraps round and the index is out of range.
    const std::uint64_t now = times_[std::min(next_, times_.size() - 1)];
    ++next_;
    return now;
  }

 private:
  std::vector<std::uint64_t> times_;
  std::size_t next_ = 0;
  BuildClock* previous_;
};

class DkmsInstall : public KmodTest::Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    Release(kRelease);
    // One loaded module other than fsguard: the kernel counts as modular and there is no earlier
    // fsguard to remove.
    ModuleTable("ext4 1024 1 - Live 0x0\n");
    PointAt(Common::SystemPath::kDkmsTree, "dkms");
    PointAt(Common::SystemPath::kProcKallsyms, "kallsyms");
    PointAt(Common::SystemPath::kBootDir, "boot");
    PointAt(Common::SystemPath::kLibModules, "lib/modules");
    runner_.SetDefault(0, "");
  }
  // The install's answers, one a run.
  void InstallSays(const std::vector<std::pair<int, std::string>>& answers) {
    // Answers are used in order and the last one stays for further runs, so a row with a single
    // failing answer fails on each retry as well.
    for (const auto& [status, output] : answers) runner_.Answer(kInstall, status, output);
  }
  bool Install() { return install_kernel_module("fsguard", "1.1-1602"); }
  // The texts the operator was told, one a notice.
  Lines Told() const {
    Lines texts;
    for (const Setup::Notice& notice : op_.Notices()) texts.push_back(notice.text);
    return texts;
  }

  test_support::ScriptedOperator op_;
  RecordingRunner runner_;
};

// Shown when the install has run out of steps to try, such as a source still absent after the
// tarball or a second request for a build.
const std::string kInstallationFailed =
    "Installation of Harbor Protection Agent has failed. Please visit "
    "https://support.tolvane.example and send file '/var/log/deepmirror-setup.log' through the "
    "web form on our Contact Support page.";
// Shown when dkms's answer leads to no further step, as with an unknown error or another version
// still reported after the uninstall.
const std::string kAutoInstallFailed =
    "Automatic installation of the kernel module has failed. Try to manually install the module "
    "later.";

struct AnswerCase {
  const char* name;
  std::vector<std::pair<int, std::string>> answers;  // of the install, in order
  bool installed;
  Lines lines;  // besides the installs
  Lines told;
};

class DkmsAnswers : public DkmsInstall, public ::testing::WithParamInterface<AnswerCase> {};

// Each answer may start its remedy once, followed by another install. Should the same answer come
// back, the remedy is not repeated, which keeps the install from looping on a stubborn error.
TEST_P(DkmsAnswers, LeadToTheirStepAndEachStepIsTakenOnce) {
  const AnswerCase& c = GetParam();
  InstallSays(c.answers);
  runner_.Answer(kLoadTarball, 0, "Loading tarball for fsguard-1.1-1602\n");
  EXPECT_EQ(Install(), c.installed) << log_.Text();
  Lines others;
  // The install lines are filtered out, so a row lists just the remedies between them.
  for (const std::string& line : runner_.Lines()) {
    if (line != kInstall) others.push_back(line);
  }
  EXPECT_EQ(others, c.lines);
  EXPECT_EQ(Told(), c.told);
  const std::string verdict = c.installed
                                  ? ":Successfully installed kernel module fsguard 1.1-1602\n"
                                  : ":Failed to install kernel module fsguard 1.1-1602\n";
  EXPECT_TRUE(Has(log_.Text(), verdict)) << log_.Text();
  EXPECT_EQ(op_.Events().front(),
            "status Please wait while installing the 'fsguard' kernel module...");
  // A failed install's window does not say "Done".
  EXPECT_EQ(op_.Events().back(), c.installed ? "done" : "failed");
}

// The completion text outweighs a status of 1. In AnotherVersionTwice the first answer leads to
// the uninstall; the second has the same text, but that step is used up, so its status 0 decides
// and the install succeeds. With one answer of status 3 the retry gets 3 again and fails. A
// missing dkms.conf or source leads to the tarball load instead, and if the source is still
// missing afterwards the other notice is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, DkmsAnswers,
    ::testing::Values(
        AnswerCase{"Installed310", {{0, kInstalled310}}, true, {}, {}},
        AnswerCase{"AlreadyInstalled310", {{0, kAlreadyInstalled310}}, true, {}, {}},
        AnswerCase{
            "InstallCompletedDespiteItsStatus", {{1, "DKMS: Install Completed.\n"}}, true, {}, {}},
        // The second answer is judged by the later rules: its status says it worked.
        AnswerCase{"AnotherVersionTwice",
                   {{3, "Error! already installed at version 1.0\n"},
                    {0, "Error! already installed at version 1.0\n"}},
                   true,
                   {kUninstall},
                   {}},
        AnswerCase{"AnotherVersionTwiceFailing",
                   {{3, "Error! already installed at version 1.0\n"}},
                   false,
                   {kUninstall},
                   {kAutoInstallFailed}},
        // A missing dkms.conf is the tarball's business, not a build's.
        AnswerCase{"NoDkmsConf",
                   {{4, "Error! Could not locate dkms.conf file.\n"}, {0, kInstalled310}},
                   true,
                   {kLoadTarball},
                   {}},
        AnswerCase{"NoSourceAfterTheTarball",
                   {{4, "Error! DKMS tree does not contain: fsguard-1.1-1602\n"}},
                   false,
                   {kLoadTarball},
                   {kInstallationFailed}},
        AnswerCase{"Unknown", {{21, "Error! Something else.\n"}}, false, {}, {kAutoInstallFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unattended, the wait's line holds the failure and ends without "Done": a failed install
// never reads as a success.
TEST_F(DkmsInstall, UnattendedAFailedInstallEndsItsWaitWithoutDone) {
  Setup::UnattendedOperator unattended;
  // Replaces the fixture's scripted operator for this test, so nothing here can be read from op_;
  // what the operator shows is captured from standard output.
  Setup::Operator* previous = Setup::UseOperator(&unattended);
  InstallSays({{21, "Error! Something else.\n"}});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Install());
  const std::string shown = testing::internal::GetCapturedStdout();
  // Restored before the local operator goes out of scope, or the installed pointer would dangle.
  // The expectations above do not stop the test, so this line is reached even when they fail.
  Setup::UseOperator(previous);
  // The failure's notice ends the wait's line and stands on a line of its own.
  EXPECT_EQ(shown, "Please wait while installing the 'fsguard' kernel module...\n" +
                       kAutoInstallFailed + "\n");
}

TEST_F(DkmsInstall, AnEarlierBuildOfTheRunningKernelIsDeletedOnlyThere) {
  InstallSays({{3, "Error! This module/version has already been built on: 6.1.0-18-amd64\n"},
               {0, kInstalled310}});
  EXPECT_TRUE(Install());
  // The path deleted ends in the running release, so builds for other kernels under the same
  // module version survive. A second install then follows.
  EXPECT_EQ(
      runner_.Lines(),
      (Lines{kInstall, "rm -rf '" + dir_.File("dkms") + "/fsguard/1.1-1602/6.1.0-18-amd64' 2>&1",
             kInstall}));
}

// A release file with nothing but a newline gives an empty release. The deletion path of the
// previous test would then end at the version directory and take every kernel's build with it, so
// the install has to stop before running anything.
TEST_F(DkmsInstall, WithoutAReleaseNothingIsRunAndNothingDeleted) {
  test_support::WriteFileText(dir_.File("release"), "\n");
  EXPECT_FALSE(Install());
  EXPECT_TRUE(runner_.Lines().empty());
  EXPECT_EQ(Told(), Lines{"System call uname failed"});
}

TEST_F(DkmsInstall, AKernelWithoutModulesHasItsModulesBuiltIn) {
  // A null entry means the table is removed, not emptied. The casts give both entries one type,
  // without which the loop's list could not be deduced.
  for (const char* table : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    if (table == nullptr) {
      std::filesystem::remove(dir_.File("modules"));
    } else {
      ModuleTable(table);
    }
    // Both cases count as success: with no module support the module is taken to be built into the
    // kernel, so no command is run and the operator sees nothing.
    EXPECT_TRUE(Install());
  }
  EXPECT_TRUE(runner_.Lines().empty());
  EXPECT_TRUE(op_.Events().empty());
  EXPECT_TRUE(Has(log_.Text(), ":/proc/modules is empty. Kernel doesnt have modules support.\n"));
  EXPECT_TRUE(
      Has(log_.Text(), ":Cannot open /proc/modules. kernel doesnt have modules support.\n"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":kernel fsguard has no modules support. Supporse that 1.1-1602 module is "
                  "compiled-in\n"));
}

TEST_F(DkmsInstall, AModuleInUseStaysAndTheInstallGoesOn) {
  // The use count of 2 keeps the loaded fsguard in place. No removal command is run; the operator
  // gets a warning and the new version is installed beside it.
  ModuleTable("fsguard 4096 2 - Live 0x0\n");
  InstallSays({{0, kInstalled310}});
  EXPECT_TRUE(Install());
  EXPECT_EQ(Told(), Lines{"Failed to remove the previous version of the fsguard module from the "
                          "kernel."});
  EXPECT_EQ(op_.Notices()[0].title, "Warning");
  EXPECT_EQ(runner_.Lines(), Lines{kInstall});
}

// The build's output: each marker of the progress table in a read of its own (the first
// read takes 1023 bytes, each later one 1024, as the buffer grows).
std::string StagedBuildOutput() {
  const char* markers[] = {"make oldconfig", "make dep", "cleaning build area",
                           "cleaning kernel tree", "DKMS: Build Completed."};
  std::string output;
  for (const char* marker : markers) {
    std::string chunk = std::string(marker) + "\n";
    const std::size_t size = output.empty() ? 1023 : 1024;
    // Dots and a final newline pad the chunk to exactly one read. "make oldconfig" and its newline
    // take 15 characters, so the first chunk gets 1023 - 15 - 1 = 1007 dots. A chunk of another
    // size would let two markers fall into one read and shift the readings of the clock.
    chunk += std::string(size - chunk.size() - 1, '.') + "\n";
    output += chunk;
  }
  return output;
}

TEST_F(DkmsInstall, MissingHeadersBuildUnattendedUnderABarThatFollowsTheStages) {
  op_.SetInteractive(false);
  // The first answer brings up the build offer, which an unattended operator accepts; after the
  // build the install is run again and succeeds.
  InstallSays({{1, kNoHeaders310}, {0, kInstalled310}});
  runner_.Answer(kBuild, 0, StagedBuildOutput());
  // The start, then one reading a pass: the stages end early, late, early, early, early.
  FakeClock clock({0, 10000, 30000, 100000, 140000, 149000, 150000});
  EXPECT_TRUE(Install()) << log_.Text();
  EXPECT_EQ(runner_.Lines(), (Lines{kInstall, kBuild, kInstall}));
  // Five markers and the end of output give six values, one for each clock reading after the
  // start. The bar only rises, although its rate is set anew at each marker, and reaches 100 at
  // 150000 ms.
  EXPECT_EQ(op_.Percentages(), (std::vector<int>{2, 17, 85, 95, 99, 100}));
  ASSERT_EQ(op_.Questions().size(), 1u);
  const Setup::Question offer = op_.Questions()[0];
  EXPECT_EQ(offer.title, "Message");
  EXPECT_EQ(offer.text,
            "Harbor Protection Agent cannot find the precompiled fsguard module for running the "
            "kernel. It is recommended to compile it now.\n");
  EXPECT_EQ(offer.note,
            "You may choose \"Skip\" and compile the fsguard module later. See "
            "'/usr/lib/Tolvane/KeepAndMend/HOWTO.INSTALL' for compile instructions.");
  EXPECT_EQ(offer.buttons, (Lines{"Continue", "Skip"}));
  // Events 0 and 2 are the wait's status and the answer to the offer, so the progress window is
  // the first thing after the answer.
  EXPECT_TRUE(Has(op_.Events()[3],
                  "percent Building the 'fsguard' kernel module. This may take several minutes..."))
      << op_.Events()[3];
  EXPECT_TRUE(Has(log_.Text(), "DKMS: Build Completed."));
  EXPECT_TRUE(Has(log_.Text(), ":Before dkms build:Trace PATH"));
}

TEST_F(DkmsInstall, ABuildWithoutMarkersMovesAtTheInitialRateAndStopsAtTheTop) {
  runner_.Answer(kBuild, 0, "building\n");
  // The first time is the start of the build, the second belongs to the one read of output and the
  // third to its end.
  FakeClock clock({0, 750, 90000, 120000});
  EXPECT_TRUE(compileModule("fsguard", "1.1-1602"));
  // 200 × 750 / 150000, then the end of output at 90 s would be 120; the bar stops at 100.
  EXPECT_EQ(op_.Percentages(), (std::vector<int>{1, 100}));
  EXPECT_TRUE(Has(log_.Text(), ":exited with status 0.\n"));
}

TEST_F(DkmsInstall, AMarkerAtOnceCountsOneMillisecond) {
  runner_.Answer(kBuild, 0, "make oldconfig\n");
  // No time passes between start, marker and end. Counting zero as one millisecond avoids a
  // division by zero: the rate is 404600, and 404600 × 1 / 150000 is 2.69, cut to 2. The end of
  // output by itself does not push the bar to 100.
  FakeClock clock({5, 5, 5});
  EXPECT_TRUE(compileModule("fsguard", "1.1-1602"));
  // Rate 4046 × 100 / 1, over one millisecond.
  EXPECT_EQ(op_.Percentages(), (std::vector<int>{2, 2}));
}

// The build ends when its child does: a process the build left behind that keeps the output
// open for a minute neither holds the bar up nor loses what the build said.
TEST_F(DkmsInstall, TheBuildEndsWithItsChildWhileAProcessItLeftHoldsTheOutput) {
  const std::string left = dir_.File("left.pid");
  // The background sleep inherits the shell's output and keeps it open after the shell exits. Its
  // process number goes to a file so that the test can end it.
  runner_.RunInstead(kBuild, "echo 'DKMS: Build Completed.'; sleep 60 & echo $! > " +
                                 ShellQuote(left) + "; exit 0");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(compileModule("fsguard", "1.1-1602"));
  // Taken before the clean-up, so that it measures the build alone.
  const auto took = std::chrono::steady_clock::now() - start;
  const pid_t sleeper = static_cast<pid_t>(std::atol(test_support::ReadFileText(left).c_str()));
  // Ends the sleep instead of leaving it behind for a minute. An empty file reads as 0, and kill
  // with 0 would hit the test's own process group, hence the lower bound.
  if (sleeper > 1) kill(sleeper, SIGKILL);
  // Far below the 60 seconds the sleep would hold the output, yet generous enough for a slow
  // machine.
  EXPECT_LT(took, std::chrono::seconds(15));
  EXPECT_EQ(runner_.Lines(), Lines{kBuild});
  EXPECT_TRUE(Has(log_.Text(), "DKMS: Build Completed."));
}

struct BuildResultCase {
  const char* name;
  int status;
  const char* output;
  bool succeeded;
};

class BuildResults : public DkmsInstall, public ::testing::WithParamInterface<BuildResultCase> {};

// The texts for a completed or an earlier build settle the result before the status is looked at;
// without them only status 0 is success. A status of -1 fails even when the completion text was
// printed.
TEST_P(BuildResults, ComeFromTheOutputElseTheStatus) {
  runner_.Answer(kBuild, GetParam().status, GetParam().output);
  EXPECT_EQ(compileModule("fsguard", "1.1-1602"), GetParam().succeeded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildResults,
    ::testing::Values(BuildResultCase{"Completed", 2, "DKMS: Build Completed.\n", true},
                      BuildResultCase{"BuiltBefore", 1,
                                      "This module/version has already been built on: x\n", true},
                      BuildResultCase{"Status0", 0, "done\n", true},
                      BuildResultCase{"Failed310", 10, kBuildFailed310, false},
                      // The child could not be waited for: it has not said how it ended.
                      BuildResultCase{"Lost", -1, "DKMS: Build Completed.\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DkmsInstall, AFailedBuildNamesItsMakeLog) {
  op_.SetInteractive(false);
  InstallSays({{1, kNoHeaders310}});
  runner_.Answer(kBuild, 10, kBuildFailed310);
  EXPECT_FALSE(Install());
  EXPECT_EQ(runner_.Lines(), (Lines{kInstall, kBuild}));
  // No second install follows a failed build. The make.log named is under /var/lib/dkms, although
  // the fixture's dkms tree is elsewhere.
  EXPECT_EQ(Told(), Lines{"Harbor Protection Agent Setup has failed to build the kernel modules. "
                          "See files '/var/log/deepmirror-setup.log' and "
                          "'/var/lib/dkms/fsguard/1.1-1602/build/make.log' for error messages."});
  EXPECT_TRUE(Has(log_.Text(), ":exited with status 10.\n"));
}

TEST_F(DkmsInstall, AManualSystemSkipsTheBuildUnattendedAndASecondRequestEndsTheInstall) {
  op_.SetInteractive(false);
  // On a system marked manual the offer has another text and its unattended answer is Skip, not
  // Continue.
  Detected("x", LV_MANUAL, kRelease);
  InstallSays({{1, kNoHeaders310}});
  EXPECT_FALSE(Install());
  // Skipping leads to one more install. It gets the same missing-headers answer, but the build is
  // offered just once, so the install ends there with the general failure notice.
  EXPECT_EQ(runner_.Lines(), (Lines{kInstall, kInstall}));
  ASSERT_EQ(op_.Questions().size(), 1u);
  EXPECT_EQ(op_.Questions()[0].text,
            "Automatic building of the Tolvane fsguard module on the system seems to be "
            "impossible. You may try to do it anyway if you have the custom kernel.");
  EXPECT_EQ(op_.Events()[2], "answer Skip");
  EXPECT_EQ(Told(), Lines{kInstallationFailed});
}

TEST_F(DkmsInstall, AnOperatorWhoSkipsTheBuildGetsOneMoreInstall) {
  // The operator is interactive here and picks Skip on a system where the build is recommended.
  // The missing prebuilt modules bring up the same offer as missing headers.
  op_.AnswerContaining("compile it now", "Skip");
  InstallSays({{1, "Error! Could not locate the prebuilt modules.\n"}, {0, kInstalled310}});
  EXPECT_TRUE(Install());
  EXPECT_EQ(runner_.Lines(), (Lines{kInstall, kInstall}));
}

TEST_F(DkmsInstall, AGccToolsetRunsTheInstallUnderScl) {
  Release("5.15.0-200.el8uek.x86_64");
  Detected("oraclelinuxserver8", LV_USE_YUM_INSTALL, "5.15.0-200.el8uek.x86_64");
  std::filesystem::create_directories(
      dir_.File("lib/modules/5.15.0-200.el8uek.x86_64/kernel/kernel"));
  runner_.AnswerContaining("rpm -q --qf", 0, "kernel-uek-core");
  // The headers package requires gcc-toolset-12-gcc, from which the toolset name gcc-toolset-12 is
  // taken, while the default compiler reports 8.5.0. The install is therefore wrapped in scl.
  runner_.AnswerContaining("rpm -qR", 0, "/bin/sh\ngcc-toolset-12-gcc\n");
  runner_.Answer("gcc -dumpversion", 0, "8.5.0\n");
  // Matched by a part of the line, since scl stands before the dkms path and kInstall would not
  // match.
  runner_.AnswerContaining("dkms install", 0, kInstalled310);
  EXPECT_TRUE(Install());
  EXPECT_EQ(runner_.Lines().back(),
            "LANG=C  scl enable 'gcc-toolset-12' --  /usr/sbin/dkms install -m 'fsguard' -v "
            "'1.1-1602'  2>&1");
}

struct OptionsCase {
  const char* name;
  std::uint32_t flags;
  std::vector<std::string> files;  // below the fixture's root
  std::vector<std::string> links;  // "<link> <target>", below the fixture's root
  // The result expected of GetDkmsExtraOptions; false goes with a notice in told and leaves the
  // options as they were.
  bool prepared;
  std::string options;  // DIR: the fixture's root
  std::string told;
};

class ExtraOptions : public DkmsInstall, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(ExtraOptions, FollowTheDistribution) {
  const OptionsCase& c = GetParam();
  for (const std::string& file : c.files) test_support::WriteFileText(dir_.File(file), "x");
  for (const std::string& link : c.links) {
    // The entry is split at its first blank, so neither path may contain one. The link's parent
    // directories are created first, because creating a symlink does not make them.
    const std::string from = link.substr(0, link.find(' '));
    std::filesystem::create_directories(std::filesystem::path(dir_.File(from)).parent_path());
    std::filesystem::create_symlink(dir_.File(link.substr(link.find(' ') + 1)), dir_.File(from));
  }
  Detected("x", c.flags, kRelease);
  // Starts with text of its own to show that options are appended and earlier ones kept, even when
  // the preparation fails.
  std::string options = "kept ";
  EXPECT_EQ(GetDkmsExtraOptions(options), c.prepared);
  std::string expected = "kept " + c.options;
  // Puts the fixture's real directory into the expected text. The search starts over after each
  // replacement, so the directory's own path must not contain DIR, or the loop would not end.
  for (std::size_t at = expected.find("DIR"); at != std::string::npos; at = expected.find("DIR"))
    expected.replace(at, 3, dir_.path());
  std::string told = c.told;
  for (std::size_t at = told.find("DIR"); at != std::string::npos; at = told.find("DIR"))
    told.replace(at, 3, dir_.path());
  EXPECT_EQ(options, expected);
  EXPECT_EQ(Told(), told.empty() ? Lines{} : Lines{told});
}

const std::string kModules = "lib/modules/6.1.0-18-amd64";

// With a config wanted from /boot, the file named after the release is preferred to
// vmlinuz.config, and having neither is no error. With the sources flag, a build directory holding
// both Module.symvers and autoconf.h is used directly; without autoconf.h the source directory is
// taken, but Module.symvers must still exist in the build directory. A missing source tree or
// missing symbol versions stop the install with a notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtraOptions,
    ::testing::Values(
        OptionsCase{"None", 0, {}, {}, true, "", ""},
        OptionsCase{"BootConfig",
                    LV_CONFIG_FROM_BOOT | LV_DKMS_NO_CLEAN_KERNEL,
                    {"boot/config-6.1.0-18-amd64", "boot/vmlinuz.config"},
                    {},
                    true,
                    "--config 'DIR/boot/config-6.1.0-18-amd64' --no-clean-kernel ",
                    ""},
        OptionsCase{"VmlinuzConfig",
                    LV_CONFIG_FROM_BOOT,
                    {"boot/vmlinuz.config"},
                    {},
                    true,
                    "--config 'DIR/boot/vmlinuz.config' ",
                    ""},
        OptionsCase{"NoConfig", LV_CONFIG_FROM_BOOT, {}, {}, true, "", ""},
        OptionsCase{
            "PreparedBuildTree",
            LV_KERNEL_SRC_IN_SOURCE,
            {kModules + "/build/Module.symvers", kModules + "/build/include/generated/autoconf.h"},
            {},
            true,
            "--kernelsourcedir 'DIR/" + kModules + "/build/' ",
            ""},
        OptionsCase{"SourceTreeGetsTheSymbolVersions",
                    LV_KERNEL_SRC_IN_SOURCE,
                    {kModules + "/build/Module.symvers", "src/linux/Makefile"},
                    {kModules + "/source src/linux"},
                    true,
                    "--kernelsourcedir 'DIR/" + kModules + "/source/' ",
                    ""},
        OptionsCase{"NoSourceTree",
                    LV_KERNEL_SRC_IN_SOURCE,
                    {kModules + "/build/Module.symvers"},
                    {},
                    false,
                    "",
                    "Failed to find directory 'DIR/" + kModules +
                        "/source/' that contains the kernel sources required for the "
                        "installation.\nYou can manually install the sources that exactly match "
                        "your kernel version or update the kernel to the version of the sources "
                        "that you have.\nThen, repeat the installation.\nFor details, refer to "
                        "https://kb.tolvane.example/kernel/sources."},
        OptionsCase{"NoSymbolVersions",
                    LV_KERNEL_SRC_IN_SOURCE,
                    {"src/linux/Makefile"},
                    {kModules + "/source src/linux"},
                    false,
                    "",
                    "File 'DIR/" + kModules +
                        "/build/Module.symvers' does not exist. Ensure that the kernel-syms "
                        "package is correctly installed for the running kernel."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DkmsInstall, TheSourceTreeLinksTheBuildTreesSymbolVersions) {
  test_support::WriteFileText(dir_.File(kModules + "/build/Module.symvers"), "symbols");
  std::filesystem::create_directories(dir_.File("src/linux"));
  std::filesystem::create_symlink(dir_.File("src/linux"), dir_.File(kModules + "/source"));
  Detected("x", LV_KERNEL_SRC_IN_SOURCE, kRelease);
  std::string options;
  ASSERT_TRUE(GetDkmsExtraOptions(options));
  // The link is written through lib/modules' source link and so lands in src/linux, pointing back
  // to the build directory's file.
  EXPECT_EQ(std::filesystem::read_symlink(dir_.File("src/linux/Module.symvers")),
            dir_.File(kModules + "/build/Module.symvers"));
  // The first call left the link behind; making it again would fail, so the second call has to
  // accept it.
  ASSERT_TRUE(GetDkmsExtraOptions(options)) << "an existing link serves";
}

TEST_F(DkmsInstall, PrecompiledModulesAreAnEntryOfTheRunningKernel) {
  // A build for another kernel only: it is logged as skipped and does not count as found.
  std::filesystem::create_directories(dir_.File("dkms/fsguard/1.1-1602/5.14.0-1"));
  EXPECT_FALSE(FindPrecompiledModule("fsguard", "1.1-1602"));
  std::filesystem::create_directories(dir_.File("dkms/fsguard/1.1-1602/6.1.0-18-amd64"));
  EXPECT_TRUE(FindPrecompiledModule("fsguard", "1.1-1602"));
  // Loading the tarball is the fallback for an absent module version directory, and here that
  // directory exists from the start.
  EXPECT_TRUE(runner_.Lines().empty()) << "a tree needs no tarball";
  EXPECT_TRUE(Has(log_.Text(),
                  ":Precompiled binary module 'fsguard' for kernel '6.1.0-18-amd64' found: "
                  "'6.1.0-18-amd64'\n"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":Precompiled binary module 'fsguard' for kernel '6.1.0-18-amd64' skip: "
                  "'5.14.0-1'\n"));
}

TEST_F(DkmsInstall, WithoutATreeTheTarballIsLoadedFirst) {
  runner_.Answer(kLoadTarball, 3, "Error! Could not find tarball.\n");
  EXPECT_FALSE(FindPrecompiledModule("fsguard", "1.1-1602"));
  // The failed load ends the search with its own log entry, and no other command is tried.
  EXPECT_EQ(runner_.Lines(), Lines{kLoadTarball});
  EXPECT_TRUE(Has(log_.Text(), ":Cannot load tarball 6.1.0-18-amd64, fsguard, 1.1-1602\n"));
  // The tarball makes the tree.
  runner_.Answer(kLoadTarball, 0, "Loading tarball for fsguard-1.1-1602\n");
  // Made by hand, since the recorded command creates no files. The directory has no entry for any
  // kernel, so the search gets past the tree check and ends with "not found" instead of the load
  // error.
  std::filesystem::create_directories(dir_.File("dkms/fsguard/1.1-1602"));
  EXPECT_FALSE(FindPrecompiledModule("fsguard", "1.1-1602"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":Precompiled binary module 'fsguard' for kernel '6.1.0-18-amd64' not found\n"));
}

}  // namespace
