// Runs of the program ended by a signal, as a terminal or an administrator sends it: Ctrl-C,
// SIGTERM and SIGHUP end an installation or a removal as a failure it reports (the signal
// named, exit status 128 + its number), with the registration tool's options file and the
// run's temporary directories gone, a started package command waited for and a wait for
// the agent-core service cut short; after SIGKILL the next run removes what the killed one
// left. The runs start with job control on, so that a signal reaches the program's whole
// process group as a terminal's would.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_sandbox.h"
#include "support/has_text.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

using test_support::E2eMachine;
using test_support::kBootstrapReport;
using test_support::kTraceLog;
using test_support::SandboxResult;

constexpr const char* kInstall = "$P --auto --skip-registration --packages-bundle $C";

using test_support::Has;

// The registration tool fails, so the run waits 10 seconds before it tries again.
constexpr const char* kFailingTool =
    "export MVTEST_RECORD=1\nmkdir -p /mvtest/enlister\necho 1 > /mvtest/enlister/scenario\n";
constexpr const char* kRegisteringInstall =
    "$P --auto --zorat https://cloud.example --login admin@example.com --password SENTINEL-PW "
    "--packages-bundle $C";

// Starts `command` as a job of its own, waits until `ready` (a shell condition) holds,
// lists what the job holds then, sends `signal` ("-TERM -$run": the job's group) and
// reports the job's exit status, then what is left of the options files and the run's
// temporary directories.
std::string SignalledRun(const std::string& command, const std::string& ready,
                         const std::string& signal) {
  return "set -m\n" + command +
         " >/mvtest/out 2>/mvtest/err &\n"
         "run=$!\n"
         "for i in $(seq 2400); do " +
         ready +
         " && break; sleep 0.05; done\n"
         "echo \"during $(ls /var/run/Tolvane 2>/dev/null | grep -c fileopts)\"\n"
         "kill " +
         signal +
         "\n"
         "wait $run\necho \"status $?\"\n"
         "echo \"left $(ls -d /var/run/Tolvane/fileopts* /var/tmp/RPMS.* /root/mvsetup-res.* "
         "/tmp/mvsetup-data.* /tmp/mvsetup.* /var/tmp/mvsetup* 2>/dev/null | wc -l)\"\n";
}

// The tool's first run has failed: the retry's pause has begun.
constexpr const char* kInThePause =
    "grep -A1 'Try to run command: .*Enlister -f' /var/log/deepmirror-setup.log 2>/dev/null | "
    "grep -q 'ret: 1'";

struct StopCase {
  const char* name;
  int number;
};

class StoppedInstall : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  E2eMachine machine_;
};

// The signal arrives while the registration tool's retry waits, its options file (with the
// password) on disk.
TEST_P(StoppedInstall, DuringTheRegistrationsPauseEndsTheRunAsAReportedFailure) {
  const std::string name = GetParam().name;
  const SandboxResult run =
      machine_.Run(std::string(kFailingTool) +
                   SignalledRun(kRegisteringInstall, kInThePause, "-" + name.substr(3) + " -$run") +
                   "cat /mvtest/err\n");
  const std::string log = run.File(kTraceLog);
  ASSERT_TRUE(Has(run.out, "during 1\n")) << run.out << log;
  const int status = 128 + GetParam().number;
  const std::string stopped =
      "Stopped by " + name + " (signal " + std::to_string(GetParam().number) + ")";
  EXPECT_TRUE(Has(run.out, "status " + std::to_string(status) + "\n")) << run.out << log;
  EXPECT_TRUE(Has(run.out, "left 0\n")) << run.out;
  EXPECT_TRUE(Has(run.out, stopped + "\n")) << run.out;
  EXPECT_TRUE(Has(run.File(kBootstrapReport), "[Result] Failed [Code] " + std::to_string(status) +
                                                  " [Description] " + stopped + "\n"))
      << run.File(kBootstrapReport);
  EXPECT_TRUE(Has(log, stopped + ".")) << log;
  EXPECT_FALSE(Has(log, "SENTINEL")) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedInstall,
                         ::testing::Values(StopCase{"SIGINT", SIGINT}, StopCase{"SIGTERM", SIGTERM},
                                           StopCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// rpm's first package install waits here (the first time only) until the test has signalled.
constexpr const char* kWaitingRpm = R"SH(cat > /mvtest/bin/rpm <<'END'
#!/bin/bash
case " $* " in
  *" -U "*|*" -e "*)
    if [ ! -e /mvtest/rpm-waited ]; then
      touch /mvtest/rpm-waited
      for i in $(seq 100); do [ -e /mvtest/signalled ] && break; sleep 0.05; done
      sleep 1
    fi ;;
esac
exec /usr/bin/rpm "$@"
END
chmod 755 /mvtest/bin/rpm
)SH";

class Stopped : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  // The signal sent, then noted for the waiting rpm.
  static std::string Send(const std::string& signal) {
    return signal + "; touch /mvtest/signalled";
  }

  E2eMachine machine_;
};

// Ctrl-C at the first "rpm -U" reaches rpm too; the run still says what stopped it.
TEST_F(Stopped, CtrlCDuringTheFirstPackageEndsTheInstallWithItsReport) {
  const SandboxResult run =
      machine_.Run(std::string(kWaitingRpm) +
                   SignalledRun(kInstall, "[ -e /mvtest/rpm-waited ]", Send("-INT -$run")) +
                   "cat /mvtest/err\n");
  const std::string log = run.File(kTraceLog);
  EXPECT_TRUE(Has(run.out, "status 130\n")) << run.out << log;
  EXPECT_TRUE(Has(run.out, "left 0\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Stopped by SIGINT (signal 2)\n")) << run.out;
  EXPECT_TRUE(Has(run.File(kBootstrapReport),
                  "[Result] Failed [Code] 130 [Description] Stopped by SIGINT (signal 2)\n"))
      << run.File(kBootstrapReport);
}

// The test bundle brings no agent-core service: the enhanced-security step would wait the
// caller's ten seconds for one. Ctrl-C ends that wait at once, and the run with its report.
TEST_F(Stopped, CtrlCWhileTheEnhancedSecurityStepWaitsForTheServiceEndsTheRunAtOnce) {
  const SandboxResult run =
      machine_.Run(SignalledRun(kInstall,
                                "grep -q 'Waiting for the ostrel service: OskClient' " +
                                    std::string(kTraceLog) + " 2>/dev/null",
                                "-INT -$run; sent=$(date +%s%N)") +
                   "echo \"took $(( ($(date +%s%N) - sent) / 1000000 )) ms\"\ncat /mvtest/err\n");
  const std::string log = run.File(kTraceLog);
  EXPECT_TRUE(Has(run.out, "status 130\n")) << run.out << log;
  EXPECT_TRUE(Has(run.out, "left 0\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Stopped by SIGINT (signal 2)\n")) << run.out;
  EXPECT_TRUE(Has(run.File(kBootstrapReport),
                  "[Result] Failed [Code] 130 [Description] Stopped by SIGINT (signal 2)\n"))
      << run.File(kBootstrapReport);
  const std::size_t took = run.out.find("took ");
  ASSERT_NE(took, std::string::npos) << run.out;
  EXPECT_LT(std::atoi(run.out.c_str() + took + 5), 2500) << run.out << log;
  EXPECT_FALSE(Has(log, "Failed to request enhanced security password:")) << log;
}

// SIGTERM to the program alone: the package command it started finishes, is logged and
// recorded, and only then the run stops, saying so where it always speaks; the removal of
// what it left works.
TEST_F(Stopped, ASignalWaitsForThePackageCommandThatRuns) {
  const SandboxResult run =
      machine_.Run(std::string(kWaitingRpm) +
                   SignalledRun(kInstall, "[ -e /mvtest/rpm-waited ]", Send("-TERM $run")) +
                   "cat /mvtest/err\nrpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n' | "
                   "sed 's/^/installed /'\n");
  const std::string log = run.File(kTraceLog);
  EXPECT_TRUE(Has(run.out, "status 143\n")) << run.out << log;
  EXPECT_TRUE(Has(run.out, "left 0\n")) << run.out;
  const std::size_t command = log.find("rpm -U");
  const std::size_t finished = log.find("finished with exit code 0", command);
  const std::size_t stopped = log.find("Stopped by SIGTERM (signal 15).");
  ASSERT_NE(command, std::string::npos) << log;
  EXPECT_NE(finished, std::string::npos) << log;
  EXPECT_LT(finished, stopped) << log;
  EXPECT_TRUE(Has(run.out, "installed ")) << run.out;
  EXPECT_TRUE(Has(run.out, "Stopped by SIGTERM (signal 15)\n")) << run.out;
  const SandboxResult removal = machine_.Run(
      "rm /mvtest/bin/rpm\n$P --auto -u\n"
      "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n' | sed 's/^/installed /'\n");
  EXPECT_EQ(removal.status, 0) << removal.out << removal.err << removal.File(kTraceLog);
  EXPECT_FALSE(Has(removal.out, "installed ")) << removal.out;
}

// The removal goes through the same entry: Ctrl-C at its first "rpm -e" through the
// uninstall wrapper ends it the same way, and a later removal finishes the job.
TEST_F(Stopped, CtrlCDuringTheRemovalEndsItAndALaterRemovalFinishes) {
  ASSERT_EQ(machine_.Run(std::string(kInstall) + "\n").status, 0);
  const SandboxResult run =
      machine_.Run(std::string(kWaitingRpm) +
                   SignalledRun("/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall --auto",
                                "[ -e /mvtest/rpm-waited ]", Send("-INT -$run")) +
                   "cat /mvtest/err\n");
  EXPECT_TRUE(Has(run.out, "status 130\n")) << run.out << run.File(kTraceLog);
  EXPECT_TRUE(Has(run.out, "Stopped by SIGINT (signal 2)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "left 0\n")) << run.out;
  const SandboxResult again = machine_.Run(
      "rm /mvtest/bin/rpm\n/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall --auto\n"
      "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n'\n");
  EXPECT_EQ(again.status, 0) << again.out << again.err << again.File(kTraceLog);
  EXPECT_FALSE(Has(again.out, "KeepAndMendAgent")) << again.out;
}

// SIGKILL cannot be caught: the options file with the password stays until the next run,
// whose start removes it.
TEST_F(Stopped, AfterSigkillTheNextRunRemovesTheOptionsFile) {
  const SandboxResult killed = machine_.Run(
      std::string(kFailingTool) + SignalledRun(kRegisteringInstall, kInThePause, "-KILL -$run") +
      "stat -c '%a %U' /var/run/Tolvane/fileopts*\n");
  ASSERT_TRUE(Has(killed.out, "during 1\n")) << killed.out << killed.File(kTraceLog);
  ASSERT_TRUE(Has(killed.out, "status 137\n")) << killed.out;
  ASSERT_TRUE(Has(killed.out, "600 root\n")) << killed.out;
  // The tool now answers at once: the update of the registration the killed run left to do
  // does not wait.
  const SandboxResult next = machine_.Run(
      "export MVTEST_RECORD=1\necho 0 > /mvtest/enlister/scenario\n" + std::string(kInstall) +
      " >/dev/null\necho \"install $?\"\n"
      "echo \"left $(ls /var/run/Tolvane | grep -c fileopts)\"\n");
  EXPECT_TRUE(Has(next.out, "install 0\n")) << next.out << next.File(kTraceLog);
  EXPECT_TRUE(Has(next.out, "left 0\n")) << next.out;
  EXPECT_TRUE(Has(next.File(kTraceLog), "Removed /var/run/Tolvane/fileopts"))
      << next.File(kTraceLog);
}

// The process whose parent is `parent`, 0 when there is none.
int ChildOf(int parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = test_support::ReadFileText(entry.path().string() + "/stat");
    // "<pid> (<command>) <state> <parent> ...": the command may hold blanks.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      return std::atoi(name.c_str());
    }
  }
  return 0;
}

// The text screen of an interactive run is closed before the run says why it stopped.
TEST(StoppedScreen, ASignalWhileTheScreenWaitsClosesItAndSaysWhy) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  for (const StopCase& stop : {StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGHUP", SIGHUP}}) {
    E2eMachine machine;
    // The shell stays after the program, so that what it printed last can be read.
    test_support::TmuxScreen screen(
        machine.CommandLine("echo $$ > /mvtest/shell\n$P --skip-registration --packages-bundle "
                            "$C\necho \"status $?\"\nsleep 60\n"),
        100, 30);
    ASSERT_TRUE(screen.WaitFor("Next >", 30000)) << screen.Capture();
    const std::string shell =
        test_support::ReadFileText(test_support::SandboxUpper(machine.State()) + "/mvtest/shell");
    const int program = ChildOf(std::atoi(shell.c_str()));
    ASSERT_GT(program, 1) << shell;
    ASSERT_EQ(kill(program, stop.number), 0);
    const std::string stopped =
        "Stopped by " + std::string(stop.name) + " (signal " + std::to_string(stop.number) + ")";
    EXPECT_TRUE(screen.WaitFor("status " + std::to_string(128 + stop.number), 15000))
        << screen.Capture();
    const std::string after = screen.Capture();
    EXPECT_NE(after.find(stopped), std::string::npos) << after;
    EXPECT_EQ(after.find("Next >"), std::string::npos) << after;
  }
}

// A run whose error window waits for a key when the signal comes: the window goes, the run
// ends as stopped.
TEST(StoppedScreen, ASignalWhileAnErrorWindowWaitsEndsTheRunAsStopped) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  E2eMachine machine;
  test_support::TmuxScreen screen(
      machine.CommandLine("echo $$ > /mvtest/shell\n$P --skip-registration --packages-bundle "
                          "/nonexistent\necho \"status $?\"\nsleep 60\n"),
      100, 30);
  // The notice that names the unusable bundle comes first; the error window follows it.
  ASSERT_TRUE(screen.WaitFor("cannot be used", 30000)) << screen.Capture();
  screen.SendKeys({"Enter"});
  ASSERT_TRUE(screen.WaitFor("Cannot find package", 30000)) << screen.Capture();
  const int program = ChildOf(std::atoi(
      test_support::ReadFileText(test_support::SandboxUpper(machine.State()) + "/mvtest/shell")
          .c_str()));
  ASSERT_GT(program, 1);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_TRUE(screen.WaitFor("status 143", 15000)) << screen.Capture();
  EXPECT_NE(screen.Capture().find("Stopped by SIGTERM (signal 15)"), std::string::npos)
      << screen.Capture();
}

}  // namespace
