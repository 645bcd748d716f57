// The install and uninstall drivers in-process, without root: the installer is the fake of
// test support, commands go to the recording runner, questions to the scripted operator,
// waits to the pause recorder, and every machine path points into a temporary directory.
// Each case checks the steps asked of the installer in their order, what the operator was
// shown, the commands, and the status word or the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/detect/system_detect_override.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/util/setup_utils.h"
#include "setup/install/install_driver.h"
#include "setup/summary/run_state.h"
#include "setup/uninstall/uninstall_driver.h"
#include "support/captured_log.h"
#include "support/fake_machine.h"
#include "support/fake_road_installer.h"
#include "support/fake_upgrade_tool.h"
#include "support/has_text.h"
#include "support/pause_recorder.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scoped_registry.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Common::SystemPath;
using Lines = std::vector<std::string>;

using test_support::Has;

// Whether `parts` appear in `text` in this order.
::testing::AssertionResult InOrder(const std::string& text, const Lines& parts) {
  // The search for each part starts where the previous match ended. In "a b a" the parts "a", "a"
  // are found, while "b", "b" fail because the second search starts behind the only b. An empty
  // list succeeds.
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << part << "\" missing or out of order in\n"
                                           << text;
    }
    // Moving past the whole match keeps two parts from sharing characters.
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

// The lines of `all` that contain `part`, in order.
Lines Containing(const Lines& all, const std::string& part) {
  Lines kept;
  for (const std::string& line : all) {
    if (Has(line, part)) kept.push_back(line);
  }
  return kept;
}

// A machine of fixtures: every path a driver reads or writes lies below one temporary
// directory, the registry too; the upgrade tool is a script that reports success; the
// services are the units the case makes.
class DriverRun : public ::testing::Test {
 public:
  // Builds the machine before any case arranges its own: paths first, then the directories below
  // them, then the options and the default answers. Cases change these afterwards, so what is set
  // here is only the starting point.
  DriverRun() {
    machine_.PointAt({{SystemPath::kLibDir, "usr/lib"},
                      {SystemPath::kVarLibDir, "var/lib"},
                      {SystemPath::kVarLogDir, "var/log"},
                      {SystemPath::kVarRun, "var/run"},
                      {SystemPath::kVarCacheDir, "var/cache"},
                      {SystemPath::kEtcDir, "etc"},
                      {SystemPath::kTmpDir, "tmp"},
                      {SystemPath::kDefaultTempDir, "var/tmp"},
                      {SystemPath::kLib64Dir, "lib64"},
                      {SystemPath::kOptDir, "opt"},
                      {SystemPath::kAgentHome, "opt/tolvane"},
                      {SystemPath::kMgmtAgentHome, "opt/tolvane/management_agent"},
                      {SystemPath::kOstrelVarDir, "opt/tolvane/var/ostrel"},
                      {SystemPath::kProductDataDir, "var/lib/Tolvane"},
                      {SystemPath::kApplianceDir, "var/lib/Tolvane/Appliance"},
                      {SystemPath::kInitScriptDir, "etc/init.d"},
                      {SystemPath::kSystemdUnitDir, "etc/systemd/system"},
                      {SystemPath::kIpTablesNames, "proc/ip_tables_names"},
                      {SystemPath::kIp6TablesNames, "proc/ip6_tables_names"},
                      {SystemPath::kR1SoftAgentConfig, "usr/sbin/r1soft/conf/agent_config"},
                      {SystemPath::kBlkshotControl, "dev/blkshotctl"},
                      {SystemPath::kGroupLock, "etc/group.lock"},
                      {SystemPath::kReportStateDir, "opt/tolvane/Tolvinst2/"},
                      {SystemPath::kReportLogDir, "var/log/TolvaneRemoteInstall/"},
                      {SystemPath::kToolDirectories, "sbin/"},
                      {SystemPath::kProcModules, "proc/modules"}});
    // Directories that must exist in every case. The rest is left out on purpose where its
    // presence matters, such as the Appliance directory, which one case creates itself.
    for (const char* made :
         {"usr/lib/Tolvane/system_libs", "var/log/TolvaneRemoteInstall", "etc/systemd/system",
          "etc/init.d", "sbin", "home", "var/tmp", "tmp"}) {
      fs::create_directories(Path(made));
    }
    test_support::InstallFakeUpgradeTool(machine_.path());
    SetDefConfigFlagsForTesting(0);
    // A case that wants the component dialog sets this back to 0.
    Options().autoMode = 1;
    Options().fipsMode = 0;  // as the entry decides it before the roads
    // Commands without an answer of their own succeed, so a case scripts only the failures it is
    // about.
    runner_.SetDefault(0);
    runner_.AnswerContaining("df -k", 0, "1000000\n");
    // The uninstall driver treats a missing directory here as a product that is not installed, so
    // it has to exist for the ordinary cases.
    installer_.uninstallDir = Path("usr/lib/Tolvane/KeepAndMend/uninstall");
    fs::create_directories(installer_.uninstallDir);
  }

  std::string Path(const std::string& relative) const { return machine_.File(relative); }
  // A systemd unit of the service, so that it is stopped and started.
  void Unit(const std::string& name) {
    test_support::WriteFileText(Path("etc/systemd/system/" + name + ".service"), "[Unit]\n");
  }
  // Reads the progress report the run wrote below the fixture's log directory.
  std::string Report() const {
    return test_support::ReadFileText(Path("var/log/TolvaneRemoteInstall/tolvinst2_bootstrap.out"));
  }
  // The services stopped, started and asked about.
  Lines ServiceLines() const { return Containing(runner_.Lines(), ".service > /dev/null 2>&1"); }
  // Runs a driver with its printed lines kept off the test's output: the code of the
  // ExitError that ended it, if one did; any other error fails the test.
  std::optional<int> Run(const std::function<void()>& driver) {
    std::optional<int> exitCode;
    // The capture has to be ended again whichever way the driver returns. The handlers below do
    // not rethrow, so the errors they catch still reach the call that ends it.
    testing::internal::CaptureStdout();
    try {
      driver();
    } catch (const ExitError& error) {
      // An exit with a code is an expected outcome and is handed to the caller; a driver that
      // simply returns leaves the result empty, which differs from exit code 0.
      exitCode = error.code;
    } catch (const Error& error) {
      // The description may be null, so it is replaced by an empty text before it is streamed.
      ADD_FAILURE() << "the driver failed: " << (error.Descr() != nullptr ? error.Descr() : "");
    } catch (const Common::Error& error) {
      ADD_FAILURE() << "the driver failed: " << GetErrorTextUtf8(error);
    }
    printed_ = testing::internal::GetCapturedStdout();
    return exitCode;
  }

  ~DriverRun() override {
    // These streams are opened by a case and passed on as raw pointers inside an error. They stay
    // open until here so that the driver can still read them while it handles that error.
    for (std::FILE* capture : captures_) std::fclose(capture);
  }

  test_support::FreshRun run_;
  // Members are built in this order and destroyed in reverse. The environment members below take
  // paths from the machine, so it has to come before them.
  test_support::FakeMachine machine_;
  test_support::ScopedRegistryRoot registry_;
  std::vector<std::FILE*> captures_;  // what a failed commit leaves its catcher
  std::string printed_;
  test_support::ScopedEnv home_{"HOME", machine_.File("home")};
  // The search path holds just the fixture's sbin, so a program looked up by name is not found
  // among those of the real machine.
  test_support::ScopedEnv path_{"PATH", machine_.File("sbin")};
  test_support::ScopedEnv libraries_{"LD_LIBRARY_PATH", std::nullopt};
  test_support::ScopedEnv redirect_{"SYSTEMCTL_SKIP_REDIRECT", std::nullopt};
  test_support::RecordingRunner runner_;
  test_support::PauseRecorder pauses_;
  test_support::ScriptedOperator op_;
  test_support::CapturedLog log_;
  test_support::FakeRoadInstaller installer_;
};

// The steps of a whole installation of the agent, up to the closing steps.
const Lines kInstallSteps = {"install variables",      "select KeepAndMendAgent",
                             "select for removal -",   "add selected, ids given: no",
                             "check dependencies",     "init kernel modules",
                             "kernel module packages", "add system packages",
                             "commit with progress",   "install kernel modules"};

// One installation: arrange changes the fixture before the driver runs, the middle fields are
// compared in every case, and check looks at what is particular to this one. It may be null.
struct InstallCase {
  const char* name;
  std::function<void(DriverRun&)> arrange;
  Lines steps;
  std::optional<int> exitCode;  // the ExitError that ends the run, if any
  // A full success leaves all bits set and a failure clears its own. Clearing 0x20 and 0x800 from
  // 0xFFFFFFFF, as one case does, leaves 0xFFFFF7DF.
  std::uint32_t status;         // InstallStatus afterwards
  // Only these lines are looked for; others may stand between them, and an empty list checks
  // nothing.
  Lines logged;                 // trace lines in this order
  std::function<void(const DriverRun&)> check;
};

// The cases are lambdas outside the class, so they can reach the installer, the runner and the
// operator only because the base fixture keeps its members public.
class InstallRuns : public DriverRun, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallRuns, TakeTheirStepsInOrderAndLeaveTheirStatus) {
  const InstallCase& c = GetParam();
  // Must come before the run: the driver reads the options, units and scripted answers as it goes.
  c.arrange(*this);
  const std::optional<int> exitCode = Run([this] { RunInstall(installer_); });
  // The whole list is compared, so a step that is extra, missing or moved fails the case, also
  // when the run ended early.
  EXPECT_EQ(installer_.Steps(), c.steps);
  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_EQ(InstallStatus, c.status) << std::hex << InstallStatus;
  EXPECT_TRUE(InOrder(log_.Text(), c.logged));
  EXPECT_EQ(printed_, "") << "what the run shows goes to the operator";
  if (c.check) c.check(*this);
}

// The common start of all install cases: nobody at the screen, one package in the transaction, no
// registration and two services with unit files. Each case calls it first and then overrides what
// it needs, since a later call would undo those changes.
void FreshAgent(DriverRun& run) {
  run.op_.SetInteractive(false);
  run.installer_.transaction.packages = {"KeepAndMendAgent"};
  Options().skipRegistration = 1;
  // The unit files make these two services count as present, so they are stopped before the commit
  // and started afterwards.
  run.Unit("tolvane_agent");
  run.Unit("tolvane_qovra");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRuns,
    ::testing::Values(
        InstallCase{
            "FreshUnattended",
            [](DriverRun& run) { FreshAgent(run); },
            kInstallSteps,
            std::nullopt,
            0xFFFFFFFFu,
            {"prepare_transaction finished OK.", "Dependencies check finished OK.",
             "cp_mvsetup finished OK.", "Services stopped.", "Kernel module installer inited.",
             "Required packages inited.", "Starting install transaction.",
             "Install transaction finished OK.", "Run UpgradeTool: <<", "--workflow=qovra>>",
             "--workflow=qovra --stage=after-start>>"},
            [](const DriverRun& run) {
              // Both services are stopped before either is started, and each start is followed by
              // a status query. The thp-update-controller service is stopped although the case
              // makes no unit for it, and it is not started again.
              EXPECT_EQ(run.ServiceLines(),
                        (Lines{"systemctl stop tolvane_agent.service > /dev/null 2>&1",
                               "systemctl stop tolvane_qovra.service > /dev/null 2>&1",
                               "systemctl stop thp-update-controller.service > /dev/null 2>&1",
                               "systemctl start tolvane_agent.service > /dev/null 2>&1",
                               "systemctl status tolvane_agent.service > /dev/null 2>&1",
                               "systemctl start tolvane_qovra.service > /dev/null 2>&1",
                               "systemctl status tolvane_qovra.service > /dev/null 2>&1"}));
              // There are two pauses for two started services; the case that skips the services
              // expects none.
              EXPECT_EQ(run.pauses_.Pauses(), (std::vector<std::uint32_t>{2000, 2000}));
              // The upgrade tool runs twice around the start of the services: its first stage
              // comes before "Starting services...", the after-start stage once they are running.
              EXPECT_EQ(run.op_.Events(),
                        (Lines{"status Stopping services...", "done",
                               "progress Installing Harbor Protection Agent Packages",
                               "percent Upgrading services...", "status Starting services...",
                               "done", "percent Upgrading services stage after-start..."}));
              // The line end after each number keeps 10 from matching the beginning of 100.
              EXPECT_TRUE(
                  InOrder(run.Report(), {"[Install] [Progress] 10\n", "[Install] [Progress] 50\n",
                                         "[Install] [Progress] 95\n"}));
              // The fixture makes only the directory, so a file in it was put there by the run.
              EXPECT_TRUE(fs::exists(run.installer_.uninstallDir + "/uninstall"));
              // The fake tool adds one line of arguments for each call, which shows both the
              // number of calls and their order.
              EXPECT_EQ(test_support::ReadFileText(run.Path("upgrade_runs")),
                        "--workflow=qovra\n--workflow=qovra --stage=after-start\n");
            }},
        InstallCase{"UpgradeWithAFailingService",
                    [](DriverRun& run) {
                      // Turns the fresh installation into an upgrade. The installed version set
                      // below must come back as the tool's --previous-version argument, which a
                      // fresh run does not pass.
                      FreshAgent(run);
                      run.installer_.upgrade.fresh = false;
                      run.installer_.installedVersion = "26.10.40000";
                      // The service is started, but its status query returns 3, so it counts as
                      // failed and costs a bit of the status word. The run still goes to its end
                      // without an exit code.
                      run.runner_.Answer("systemctl status tolvane_qovra.service > /dev/null 2>&1",
                                         3);
                      // An upgrade also updates the registration, and this command does it. Its
                      // failure clears a second bit, separate from that of the service.
                      run.runner_.AnswerContaining(
                          "/EnlisterTool/Enlister -o register --update -s qovra -t cloud", 1);
                    },
                    kInstallSteps,
                    std::nullopt,
                    // The service's bit and the registration update that the tool fails.
                    0xFFFFFFFFu & ~0x20u & ~0x800u,
                    {"Run UpgradeTool: <<", "--workflow=qovra --previous-version=26.10.40000>>",
                     "Need to update qovra registration", "Doing qovra registration update"},
                    nullptr},
        InstallCase{
            "SkippedServices",
            [](DriverRun& run) {
              FreshAgent(run);
              // Without started services the after-start stage cannot run now. The run keeps that
              // command back and writes it into the Appliance directory, which is why the
              // directory is created next.
              Options().skipSvcStart = 1;
              fs::create_directories(run.Path("var/lib/Tolvane/Appliance"));
            },
            kInstallSteps,
            std::nullopt,
            0xFFFFFFFFu,
            {"Install transaction finished OK.", "Run UpgradeTool: <<", "Delay UpgradeTool: <<",
             "--workflow=qovra --stage=after-start>>",
             "Before CreateUpgradeToolScriptForAIOA: UpgradeToolCommands delayed commands count "
             "1"},
            [](const DriverRun& run) {
              EXPECT_TRUE(run.ServiceLines().empty()) << "no service stopped or started";
              EXPECT_TRUE(run.pauses_.Pauses().empty());
              // Only the first stage was run; the second appears in the script checked below.
              EXPECT_EQ(test_support::ReadFileText(run.Path("upgrade_runs")), "--workflow=qovra\n");
              // The script holds the tool's full path and its arguments on one line, ready to be
              // run later.
              EXPECT_EQ(test_support::ReadFileText(
                            run.Path("var/lib/Tolvane/Appliance/.accomplish_upgrade_tool")),
                        run.Path("upgrade_tool") + " --workflow=qovra --stage=after-start\n");
            }},
        InstallCase{
            "AFailingCommit",
            [](DriverRun& run) {
              FreshAgent(run);
              // Throws from inside the commit as a failing package tool would. The expected steps
              // are therefore the usual ones without the last, the installation of the kernel
              // modules.
              run.installer_.onCommit = [&run] {
                // The stream is opened for writing and reading, because whoever catches the error
                // reads the output back from it.
                std::FILE* output = std::fopen(run.Path("rpm.out").c_str(), "w+");
                // Of these two lines the operator must see just "Failed dependencies": the warning
                // is dropped and the "error: " prefix is cut off.
                std::fputs("warning: old key\nerror: Failed dependencies\n", output);
                // Handing the stream to the fixture comes before the throw; after it, nothing in
                // this function would run to do so.
                run.captures_.push_back(output);
                throw TransactionError(output);
              };
            },
            Lines(kInstallSteps.begin(), kInstallSteps.end() - 1),
            1,
            0xFFFFFFFFu,
            {"Starting install transaction."},
            [](const DriverRun& run) {
              EXPECT_FALSE(Has(run.log_.Text(), "Install transaction finished OK."));
              // The error has to be the last thing shown, so no success or progress message may
              // follow it.
              EXPECT_EQ(run.op_.Events().back(), "transaction error: Failed dependencies\n\n")
                  << "the package tool's output without its warnings";
              // After a failed commit the run leaves no uninstaller behind and does not start the
              // upgrade tool, because both belong to the steps that follow a commit.
              EXPECT_FALSE(fs::exists(run.installer_.uninstallDir + "/uninstall"));
              EXPECT_FALSE(fs::exists(run.Path("upgrade_runs")));
            }},
        // The strategy takes the options as they stand when the driver makes it, after the
        // bundle's injected address has completed them.
        InstallCase{
            "ATokenRegistersAtTheInjectedAddress",
            [](DriverRun& run) {
              FreshAgent(run);
              // With an operator at the screen, one step, "choose on screen", replaces the three
              // that select packages unattended. The expected list is therefore 8 steps long
              // instead of 10.
              run.op_.SetInteractive(true);  // the tool's progress goes to the operator
              // Undoes the common start, which skips registration.
              Options().skipRegistration = 0;
              Options().token = "tok";
              // The two markers enclose the injected data. The address the run reads from it is
              // the one in the expected log lines.
              std::string bundle = "TOLVANESTARTINJaHR0cHM6Ly9pbmplY3RlZC5leGFtcGxlTOLVANEENDINJ";
              // Filler brings the file to 4096 bytes, so the data has to be found by its markers
              // inside a larger file.
              bundle.resize(4096, 'z');
              test_support::WriteFileText(run.Path("bundle.zip"), bundle);
              // No address is given as an option, so the one used for the registration can come
              // only from this bundle.
              Options().packagesBundle = run.Path("bundle.zip");
              fs::create_directories(run.Path("var/run"));
            },
            {"install variables", "choose on screen", "check dependencies", "init kernel modules",
             "kernel module packages", "add system packages", "commit with progress",
             "install kernel modules"},
            std::nullopt,
            0xFFFFFFFFu,
            {"Using registration server address from injected data: <https://injected.example>",
             "Install transaction finished OK.",
             "Try to write options file: -s\\nqovra\\n-t\\ncloud\\n-a\\nhttps://"
             "injected.example\\n-o\\nregister\\n--token\\n***\\n",
             "Enlister tool successful"},
            [](const DriverRun& run) {
              // The tool is started once and gets its options through a file named after -f. The
              // trace expected above shows that file's text with the token replaced by asterisks.
              EXPECT_EQ(Containing(run.runner_.Lines(), "/EnlisterTool/Enlister -f ").size(), 1u);
            }},
        InstallCase{"ADeclinedComponentDialog",
                    [](DriverRun& run) {
                      FreshAgent(run);
                      // The dialog needs both settings: no automatic mode and an operator who can
                      // answer.
                      Options().autoMode = 0;
                      run.op_.SetInteractive(true);
                      // The dialog's result 1 ends the run with exit code 0. Nothing after the
                      // choice may happen: no dependency check, no commit, no service stopped.
                      run.installer_.screenChoice = 1;
                    },
                    {"install variables", "choose on screen"},
                    0,
                    0xFFFFFFFFu,
                    {},
                    [](const DriverRun& run) { EXPECT_TRUE(run.ServiceLines().empty()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// One removal. The two flags are independent: without a purge the product's trees go but the
// agent's registration stays, and beside another product both stay.
struct UninstallCase {
  const char* name;
  std::function<void(DriverRun&)> arrange;
  // Empty when the removal ran through, 0 when the operator declined it.
  std::optional<int> exitCode;
  bool cleanedUp;      // the product's trees removed
  bool configuration;  // the preserved agent registration still there
  Lines events;        // what the operator was shown
};

class UninstallRuns : public DriverRun, public ::testing::WithParamInterface<UninstallCase> {
 protected:
  // Runs after the base constructor and before the case arranges anything, so a case can still
  // override it. It lays out an installed product: two services, a registration and a log.
  void SetUp() override {
    installer_.uninstallMode = true;
    installer_.transaction.packages = {"KeepAndMendAgent"};
    Unit("tolvane_rsm");
    Unit("tolvane_qovra");
    // The file whose survival decides the configuration flag.
    test_support::WriteFileText(Path("opt/tolvane/management_agent/var/ostrel/reg.yml"), "id\n");
    // The directory of this log stands for the product's trees: whether it is gone afterwards
    // decides the clean-up flag.
    test_support::WriteFileText(Path("var/log/tolvane/agent.log"), "log\n");
    fs::create_directories(Path("etc/Tolvane"));
  }
};

const char kRemovingStatus[] =
    "status Please wait while uninstalling Harbor Protection Agent from the system...";

TEST_P(UninstallRuns, RemoveWhatTheyMayAndTellTheOperator) {
  const UninstallCase& c = GetParam();
  c.arrange(*this);
  // The driver gets the fake installer already in uninstall mode, so no package is touched on the
  // real machine.
  const std::optional<int> exitCode = Run([this] { RunUninstall(installer_); });
  EXPECT_EQ(exitCode, c.exitCode);
  const Lines removal = {"keep packages of other products", "commit"};
  // A declined removal must not have reached the installer at all; otherwise the packages of other
  // products are set aside before the commit.
  EXPECT_EQ(installer_.Steps(), exitCode ? Lines{} : removal);
  EXPECT_EQ(!fs::exists(Path("var/log/tolvane")), c.cleanedUp);
  EXPECT_EQ(fs::exists(Path("opt/tolvane/management_agent/var/ostrel/reg.yml")), c.configuration);
  EXPECT_EQ(op_.Events(), c.events);
  EXPECT_EQ(printed_, "") << "what the run shows goes to the operator";
  if (!exitCode) {
    // Both services are stopped for the removal, but only tolvane_rsm is started again and
    // queried; tolvane_qovra stays stopped.
    EXPECT_EQ(ServiceLines(), (Lines{"systemctl stop tolvane_rsm.service > /dev/null 2>&1",
                                     "systemctl stop tolvane_qovra.service > /dev/null 2>&1",
                                     "systemctl start tolvane_rsm.service > /dev/null 2>&1",
                                     "systemctl status tolvane_rsm.service > /dev/null 2>&1"}));
  }
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu) << "an uninstallation keeps no status";
}

// What is shown for every removal that ran through. The confirmed case reuses the three entries by
// index behind its question and answer.
const Lines kRemoved = {kRemovingStatus, "done",
                        "tell Harbor Protection Agent has been successfully removed from the "
                        "system.\n"};

// Three cases run unattended and two ask on the screen. Declining must leave everything in place,
// while confirming with the purge choice off gives the same result as the noPurge option.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallRuns,
    ::testing::Values(
        UninstallCase{"PurgeUnattended", [](DriverRun& run) { run.op_.SetInteractive(false); },
                      std::nullopt, true, false, kRemoved},
        UninstallCase{"AnotherProductPresent",
                      [](DriverRun& run) {
                        run.op_.SetInteractive(false);
                        // A single uninstaller of another product is enough to keep the shared
                        // trees and the registration. The operator is still told that the agent
                        // was removed.
                        run.installer_.otherUninstallers = {run.Path("usr/lib/Tolvane/Other")};
                      },
                      std::nullopt, false, true, kRemoved},
        UninstallCase{"NoPurge",
                      [](DriverRun& run) {
                        run.op_.SetInteractive(false);
                        // Limits the removal to the product itself: its trees go, the registration
                        // stays for a later installation.
                        Options().noPurge = 1;
                      },
                      std::nullopt, true, true, kRemoved},
        UninstallCase{
            "ConfirmedOnScreenWithoutPurge",
            [](DriverRun& run) { run.op_.AnswerContaining("Are you sure", "Next >", false); },
            std::nullopt, true, true,
            Lines{"ask You have chosen to uninstall Harbor Protection Agent from the "
                  "system.\n\nAre you sure that you want to continue?",
                  "answer Next >", kRemoved[0], kRemoved[1], kRemoved[2]}},
        UninstallCase{"DeclinedOnScreen",
                      [](DriverRun& run) { run.op_.AnswerContaining("Are you sure", "Cancel"); }, 0,
                      false, true,
                      Lines{"ask You have chosen to uninstall Harbor Protection Agent from the "
                            "system.\n\nAre you sure that you want to continue?",
                            "answer Cancel"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the product's uninstall directory (never installed, or purged) the removal says so
// before it asks anything, stops a service or touches the registry.
TEST_F(DriverRun, AnUninstallOfAProductNotInstalledSaysSoBeforeAnything) {
  // This test uses the base fixture, so it sets the mode and the unit itself. The unit matters:
  // without any service, finding none stopped would prove nothing.
  installer_.uninstallMode = true;
  Unit("tolvane_rsm");
  // Takes away the directory that the constructor made, which is the sign of an installed product.
  fs::remove_all(installer_.uninstallDir);
  // The same fixture serves both rounds, so the empty lists of events, steps and service calls
  // checked below cover everything up to that round.
  for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "on the screen" : "unattended");
    op_.SetInteractive(interactive);
    std::string message;
    try {
      // Called directly rather than through the fixture's helper, which would report this expected
      // error as a failure of the test.
      RunUninstall(installer_);
    } catch (const FatalError& error) {
      message = error.Descr() != nullptr ? error.Descr() : "";
    }
    // If nothing was thrown the message is still empty, so this comparison also catches a run that
    // went on.
    EXPECT_EQ(message, "Harbor Protection Agent is not installed.");
    EXPECT_EQ(op_.Events(), Lines{}) << "nothing is asked or shown first";
    EXPECT_EQ(installer_.Steps(), Lines{});
    EXPECT_EQ(ServiceLines(), Lines{});
    // The log names the exact directory and the system's reason, which the short message to the
    // operator leaves out.
    EXPECT_TRUE(Has(log_.Text(), "Nothing to uninstall: the uninstall directory " +
                                     installer_.uninstallDir +
                                     " is missing (No such file or directory)"))
        << log_.Text();
  }
}

}  // namespace
