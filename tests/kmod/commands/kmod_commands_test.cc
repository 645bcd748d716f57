// The shared runners, the error box, the search path and the Secure Boot outcome; the
// steps that read a launched command's output, each ending with its command.
#include "kmod/commands/kmod_commands.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/dkms/dkms_install.h"
#include "kmod/kmod_test_util.h"
#include "kmod/modules/kernel_modules.h"
#include "kmod/prereq/build_prerequisites.h"
#include "kmod/weak/weak_modules.h"
#include "run/detect/system_detect.h"
#include "support/left_running.h"
#include "support/recording_runner.h"
#include "support/scripted_operator.h"

namespace {

using KmodTest::Has;
using test_support::LeftRunning;
using test_support::RecordingRunner;

class KmodCommands : public KmodTest::Machine {};

// The status is passed through unchanged, -1 included, and the log gets the purpose and the
// command line first, then the status and the output.
TEST_F(KmodCommands, TheLoggedRunnerLogsPurposeCommandStatusAndOutput) {
  struct Case {
    int status;
    const char* output;
  } const cases[] = {{0, "fine\n"}, {3, "three\n"}, {-1, ""}};
  for (const Case& c : cases) {
    // A new runner for each case keeps the call count at one and the answers apart; the log is
    // shared by all three cases.
    RecordingRunner runner;
    runner.Answer("modprobe -n 'x' 2>&1", c.status, c.output);
    EXPECT_EQ(RunLoggedCommand("modprobe -n 'x' 2>&1", "Check for x module."), c.status);
    ASSERT_EQ(runner.Calls().size(), 1u);
    EXPECT_TRUE(runner.Calls()[0].captured);
    EXPECT_TRUE(
        Has(log_.Text(), ":Check for x module.\nTry to run command: modprobe -n 'x' 2>&1\n"));
    // With status -1 and no output the entry still appears, as "Ret: -1" followed by an empty
    // "Output: ".
    EXPECT_TRUE(Has(log_.Text(), ":Ret: " + std::to_string(c.status) + "\nOutput: " + c.output));
  }
}

TEST_F(KmodCommands, LaunchedOutputComesInLinesCutAtTheLimit) {
  RecordingRunner runner;
  runner.Answer("rpm -qR 'p'", 0, "first\n" + std::string(300, 'x') + "\nlast");
  std::unique_ptr<CommandOutput> output = LaunchCommand("rpm -qR 'p'");
  ASSERT_NE(output, nullptr);
  std::vector<std::string> lines;
  for (std::string line; output->ReadLine(line, 256);) lines.push_back(line);
  // A limit of 256 gives at most 255 characters a read, as with fgets. The 300 x's therefore come
  // as 255 and then 45 with their newline, and the last line is delivered though no newline ends
  // it.
  EXPECT_EQ(lines, (std::vector<std::string>{"first\n", std::string(255, 'x'),
                                             std::string(45, 'x') + "\n", "last"}));
  EXPECT_EQ(output->Close(), 0);
  EXPECT_TRUE(Has(log_.Text(), ":Launching 'rpm -qR 'p''.\n"));
}

// The error goes two ways: its message to standard output for the user, and an "Error:" entry with
// the message to the trace log.
TEST_F(KmodCommands, AnErrorIsLoggedWithItsChainAndShownWithItsMessage) {
  Common::Error error(0x2E40003, "Cannot sign the x kernel module", MV_ERROR_SITE("Test"));
  testing::internal::CaptureStdout();
  ShowKernelModuleError(error);
  const std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(shown, "Cannot sign the x kernel module\n")) << shown;
  EXPECT_TRUE(Has(log_.Text(), ":Error:\n")) << log_.Text();
  EXPECT_TRUE(Has(log_.Text(), "Cannot sign the x kernel module"));
}

// The directories are added without a look at what PATH already holds, so a second call repeats
// them. The log shows the value before and after the change.
TEST_F(KmodCommands, TheSbinDirectoriesAreAppendedOnEveryCall) {
  test_support::ScopedEnv path("PATH", "/usr/bin");
  set_sbin_path();
  set_sbin_path();
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/sbin:/usr/sbin:/sbin:/usr/sbin");
  EXPECT_TRUE(Has(log_.Text(), ":Before set_sbin_path:Trace PATH, PATH=/usr/bin\n"));
  EXPECT_TRUE(Has(log_.Text(), ":After set_sbin_path:Trace PATH, PATH=/usr/bin:/sbin:/usr/sbin\n"));
}

// Nothing is appended here: the fallback also names /bin and /usr/bin, since without them ordinary
// commands would not be found. The test sets no PATH and counts on starting without one.
TEST_F(KmodCommands, WithoutPathTheSystemDirectoriesAreTheWholePath) {
  set_sbin_path();
  EXPECT_STREQ(std::getenv("PATH"), "/sbin:/usr/sbin:/bin:/usr/bin");
  EXPECT_TRUE(Has(log_.Text(), ":Before set_sbin_path:Trace PATH, PATH=EMPTY\n"));
}

TEST_F(KmodCommands, ALongPathIsCutSoThatTheAssignmentHolds1023Characters) {
  test_support::ScopedEnv path("PATH", "/" + std::string(1100, 'p'));
  set_sbin_path();
  // "PATH=" takes 5 characters, the slash 1 and the p's 1017, which makes 1023. The appended
  // directories fall beyond the cut and are lost.
  EXPECT_EQ(std::string(std::getenv("PATH")), "/" + std::string(1017, 'p'));
}

TEST_F(KmodCommands, TheSecureBootOutcomeStartsOffAndKeepsWhatIsStored) {
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
  SetSecureBootStatus(SecureBootStatus::RebootChosen);
  EXPECT_EQ(static_cast<int>(GetSecureBootStatus()), 10);
  // The outcome outlives the test, so it is put back for whatever runs later in the same process
  // and expects the starting value.
  SetSecureBootStatus(SecureBootStatus::SecureBootOff);
}

constexpr char kDkms[] = "LANG=C /usr/sbin/dkms ";
constexpr char kModule[] = " -m 'fsguard' -v '1.1-1602'";

// A machine for every step that reads a launched command: what the rows prepare is public.
class OutputReaders : public KmodTest::Machine {
 public:
  void SetUp() override {
    Machine::SetUp();
    PointAt(Common::SystemPath::kDkmsTree, "dkms");
    PointAt(Common::SystemPath::kProcKallsyms, "kallsyms");
    PointAt(Common::SystemPath::kBootDir, "boot");
    PointAt(Common::SystemPath::kWeakModulesTool, "sbin/weak-modules");
    PointAt(Common::SystemPath::kSelinuxConfig, "selinux/config");
    // The table must not be empty: an empty one reads as a kernel without module support, and the
    // install would then succeed without launching any command.
    ModuleTable("ext4 1024 1 - Live 0x0\n");
    // Commands a row gives no answer for succeed silently, so a row scripts just those that steer
    // its step.
    runner_.SetDefault(0, "");
  }
  using Machine::Detected;
  using Machine::dir_;
  using Machine::ModuleTable;
  using Machine::PointAt;
  using Machine::Release;
  using Machine::Tool;

  test_support::ScriptedOperator op_;
  RecordingRunner runner_;
};

struct ReaderCase {
  const char* name;
  // Prepares the machine and the other answers; the line of the command read.
  std::function<std::string(OutputReaders&)> prepare;
  const char* output;  // the command's
  int status;
  // Each step wraps its result so that true means the command's answer was read and understood,
  // whatever the step itself returns.
  std::function<bool()> step;  // true with that answer
  bool logged;                 // the step writes the command's output to the trace log
};

class KmodReaders : public OutputReaders, public ::testing::WithParamInterface<ReaderCase> {};

// The command exits at once but leaves a process holding its output open. A reader that waited for
// end of file would hang until that process ended; these steps must finish with the command and
// still use what it printed.
TEST_P(KmodReaders, EndWithTheirCommandWhileAProcessItLeftHoldsTheOutput) {
  const ReaderCase& c = GetParam();
  const std::string line = c.prepare(*this);
  LeftRunning left;
  // The preparation has to come first, because it works out the exact line to be replaced by a
  // real shell command.
  runner_.RunInstead(line, left.Command(c.output, c.status));
  bool result = false;
  EXPECT_LT(LeftRunning::Timed([&] { result = c.step(); }), LeftRunning::kPromptly);
  EXPECT_TRUE(result) << log_.Text();
  const std::vector<std::string> lines = runner_.Lines();
  // Without this check a step that never launched the command would pass the time limit and prove
  // nothing.
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // Checked both ways: output that should stay out of the log must be absent from it.
  EXPECT_EQ(Has(log_.Text(), c.output), c.logged) << log_.Text();
}

bool InstallFsGuard() { return install_kernel_module("fsguard", "1.1-1602"); }

// The module's directory in the dkms tree carries the machine's architecture, so the WeakModules
// row has to use the real one to be found on any host.
std::string MachineName() {
  utsname system{};
  uname(&system);
  return system.machine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KmodReaders,
    ::testing::Values(
        ReaderCase{"TarballLoad",
                   [](OutputReaders&) {
                     return std::string(kDkms) +
                            "ldtarball --force --archive "
                            "'/usr/lib/Tolvane/kernel_modules/fsguard-1.1-1602-all.tar.gz' 2>&1";
                   },
                   "Loading tarball for fsguard-1.1-1602\n", 0,
                   [] { return LoadModuleTarball("fsguard", "1.1-1602"); }, true},
        ReaderCase{
            "DkmsInstall",
            [](OutputReaders&) { return kDkms + std::string("install") + kModule + "  2>&1"; },
            "DKMS: Install Completed.\n", 0, InstallFsGuard, true},
        ReaderCase{
            "DkmsUninstallOfAnotherVersion",
            [](OutputReaders& machine) {
              const std::string install = kDkms + std::string("install") + kModule + "  2>&1";
              // Two answers for the same line are used in order: the first install meets another
              // version, which leads to the uninstall under test, and the second install succeeds.
              machine.runner_.Answer(install, 3, "Error! already installed at version 1.0\n");
              machine.runner_.Answer(install, 0, "DKMS: Install Completed.\n");
              return kDkms + std::string("uninstall") + kModule + " 2>&1";
            },
            "Module fsguard-1.0 for kernel 6.1.0-18-amd64 was removed.\n", 0, InstallFsGuard, true},
        ReaderCase{"WeakModules",
                   [](OutputReaders& machine) {
                     // The running release differs from the 4.18.0-305.el8 one the module was
                     // built for, which is the situation weak-updates links serve.
                     const std::string release = "4.18.0-305.12.1.el8_4.x86_64";
                     machine.Release(release);
                     const std::string moduleDir =
                         machine.dir_.File("dkms/fsguard/1.1-1602/4.18.0-305.el8.x86_64/" +
                                           MachineName() + "/module");
                     test_support::WriteFileText(moduleDir + "/fsguard.ko", "module");
                     const std::string link =
                         machine.dir_.File("lib/modules/" + release + "/weak-updates/fsguard.ko");
                     std::filesystem::create_directories(std::filesystem::path(link).parent_path());
                     // The link is made beforehand, because the command run in the tool's place is
                     // given just an output and a status.
                     std::filesystem::create_symlink(moduleDir + "/fsguard.ko", link);
                     return "ls '" + moduleDir + "'/*.ko | " +
                            machine.dir_.File("sbin/weak-modules") +
                            "  --add-modules --verbose  --no-initramfs 2>&1";
                   },
                   "weak-modules: fsguard.ko linked\n", 0,
                   [] { return InstallModuleViaWeakModules("fsguard", "1.1-1602"); }, true},
        ReaderCase{"GccToolsetRequirements",
                   [](OutputReaders& machine) {
                     const std::string release = "5.15.0-200.el8uek.x86_64";
                     machine.Release(release);
                     machine.Detected("oraclelinuxserver8", LV_USE_YUM_INSTALL, release);
                     std::filesystem::create_directories(
                         machine.dir_.File("lib/modules/" + release + "/kernel/kernel"));
                     machine.runner_.AnswerContaining("rpm -q --qf", 0, "kernel-uek-core");
                     // Asked for last, once the release, the detected system and the package
                     // answer are set, so that the line read matches the prepared machine. The
                     // requirements listed name no gcc-toolset, hence the empty result the step
                     // expects.
                     return "rpm -qR '" + GetKernelHeadersPackage() + "'";
                   },
                   "/bin/sh\nlibelf.so.1()(64bit)\n", 0,
                   [] { return FindRequiredGccToolset().empty(); }, false},
        ReaderCase{"ControlDeviceHolders",
                   [](OutputReaders& machine) {
                     // A use count of 2 marks the module as held, so the step looks for the
                     // processes that have its control device open.
                     machine.ModuleTable("blkshot26 81920 2 - Live 0x0\n");
                     const std::string lsof = machine.Tool("lsof");
                     machine.PointAt(Common::SystemPath::kBlkshotControl, "blkshotctl");
                     machine.runner_.Answer("/sbin/rmmod 'blkshot26'", 0);
                     // With -Fp lsof prints each process as a line of p and its number. The answer
                     // gives process 0, which kill would take as the caller's own process group,
                     // so signalling it would end the test run.
                     return "'" + lsof + "' -Fp '" + machine.dir_.File("blkshotctl") + "'";
                   },
                   // No process a test may signal.
                   "p0\nf5\n", 0, [] { return DoRmModBlkshot(SIGTERM); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
