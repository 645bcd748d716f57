// Service control without starting anything: init scripts and units in a temporary
// directory, the commands answered by the recording runner, the pauses recorded, and the
// netfilter tables of the firewall detection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/options/setup_options.h"
#include "setup/services/service_control.h"
#include "setup/summary/run_state.h"
#include "support/captured_log.h"
#include "support/fake_machine.h"
#include "support/pause_recorder.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

using test_support::WriteFileText;
using Lines = std::vector<std::string>;

// Tests lay out init scripts and unit files under a temporary directory, give chosen command lines
// an exit status or output, call the service functions and compare the exact lines that were run.
// The same helpers build the lines for answers and for expectations, so the two cannot drift
// apart. Starting the whole set also leaves its outcome in the process-wide InstallStatus word and
// RunSummaryFlags, which the tests read afterwards. Answers, files and options must be in place
// before the call under test.
class Services : public ::testing::Test {
 protected:
  // Commands succeed unless a test says otherwise, so a test has to name just the ones that fail.
  void SetUp() override { runner_.SetDefault(0); }

  // The mode is set explicitly because a newly written file is normally not executable. Passing
  // 0644 gives a script that exists but cannot be run.
  void Script(const std::string& name, mode_t mode = 0755) {
    WriteFileText(InitPath(name), "#!/bin/sh\n");
    chmod(InitPath(name).c_str(), mode);
  }
  // The unit file is empty: for these tests its presence is what matters, not its content.
  void Unit(const std::string& name) { WriteFileText(dir_.File("units/" + name + ".service"), ""); }
  // The path serves both to create the script and to build the expected command, so the two agree
  // wherever the temporary directory lies.
  std::string InitPath(const std::string& name) const { return dir_.File("init.d/" + name); }
  std::string ScriptLine(const std::string& name, const char* action) const {
    return "'" + InitPath(name) + "' " + action + " > /dev/null 2>&1";
  }
  // A unit is addressed by its name and not by its path, so this helper needs nothing from the
  // fixture's directory.
  static std::string UnitLine(const std::string& name, const char* action) {
    return std::string("systemctl ") + action + " " + name + ".service > /dev/null 2>&1";
  }
  // The start and status lines of a service with a unit.
  static Lines Started(const std::string& name) {
    return {UnitLine(name, "start"), UnitLine(name, "status")};
  }

  test_support::FreshRun run_;
  // The last three entries are plain files that do not exist until a test writes them. By default,
  // therefore, no netfilter table and no agent configuration is found.
  test_support::FakeMachine dir_{{Common::SystemPath::kInitScriptDir, "init.d"},
                                 {Common::SystemPath::kSystemdUnitDir, "units"},
                                 {Common::SystemPath::kIpTablesNames, "ip_tables_names"},
                                 {Common::SystemPath::kIp6TablesNames, "ip6_tables_names"},
                                 {Common::SystemPath::kR1SoftAgentConfig, "agent_config"}};
  // The variable starts out unset, so a value seen later must have been put there by the call
  // under test.
  test_support::ScopedEnv redirect_{"SYSTEMCTL_SKIP_REDIRECT", std::nullopt};
  test_support::RecordingRunner runner_;
  test_support::PauseRecorder pauses_;
};

// An executable script wins over a unit ("both"), but a script with mode 0644 is passed over for
// the unit ("plain"). A name with neither runs nothing, except thp-update-controller, which gets
// its systemctl line without a unit file. Five names thus give four commands.
TEST_F(Services, StopByScriptOrUnit) {
  Script("both");
  Unit("both");
  Unit("unit");
  Script("plain", 0644);
  Unit("plain");
  for (const char* name : {"both", "unit", "plain", "none", "thp-update-controller"}) {
    StopService(name);
  }
  EXPECT_EQ(runner_.Lines(),
            (Lines{ScriptLine("both", "stop"), UnitLine("unit", "stop"), UnitLine("plain", "stop"),
                   UnitLine("thp-update-controller", "stop")}));
  // Stopping sets this variable in the process's own environment and leaves it set afterwards.
  EXPECT_STREQ(std::getenv("SYSTEMCTL_SKIP_REDIRECT"), "1");
  EXPECT_TRUE(pauses_.Pauses().empty());
}

// A start runs the start command, waits 2000 milliseconds and then asks for the status. A service
// with neither script nor unit counts as started without a command or a pause, so three calls give
// two pauses.
TEST_F(Services, AStartIsCheckedTwoSecondsLater) {
  Script("scripted");
  Unit("scripted");
  Unit("unit");
  EXPECT_TRUE(StartService("scripted"));
  EXPECT_TRUE(StartService("unit"));
  EXPECT_TRUE(StartService("none"));
  EXPECT_EQ(runner_.Lines(),
            (Lines{ScriptLine("scripted", "start"), ScriptLine("scripted", "status"),
                   UnitLine("unit", "start"), UnitLine("unit", "status")}));
  EXPECT_EQ(pauses_.Pauses(), (std::vector<std::uint32_t>{2000, 2000}));
  EXPECT_EQ(std::getenv("SYSTEMCTL_SKIP_REDIRECT"), nullptr) << "starts leave it alone";
}

TEST_F(Services, AFailingStatusMeansNotStarted) {
  test_support::CapturedLog log;
  Unit("unit");
  // The start command fails here while the status keeps the default 0, which separates the two
  // results.
  runner_.Answer(UnitLine("unit", "start"), 1);
  EXPECT_TRUE(StartService("unit")) << "the start's own status does not count";
  runner_.Answer(UnitLine("unit", "status"), 3);
  EXPECT_FALSE(StartService("unit"));
  runner_.Answer(UnitLine("unit", "status"), -1);
  EXPECT_FALSE(StartService("unit")) << "ended by a signal";
  EXPECT_NE(log.Text().find(":- failed to start service 'unit'.\n\n"), std::string::npos);
}

// The order matters: it is the order in which the set is started, and a test below builds its
// expected command list from it.
const char* const kServices[] = {
    "ostrel",        "tolvane_schedule", "tolvane_agent",  "tolvane_depotserver",
    "tolvane_qovra", "tolvane_rsm",      "rescue-updater", "harbor-protect-service"};
// LANG=C keeps the output untranslated, because its text is examined. For the same reason standard
// output is kept here, unlike in the service lines, which discard it.
const char kFirewalld[] = "LANG=C systemctl status firewalld.service 2>/dev/null";
const char kUfw[] = "LANG=C ufw status 2>/dev/null";

TEST_F(Services, SkipServiceStartStartsNothing) {
  Options().skipSvcStart = 1;
  Script("scripted");
  // The units exist so that the missing start commands can be put down to the option and not to
  // services that were not found.
  for (const char* name : kServices) Unit(name);
  EXPECT_TRUE(StartService("scripted"));
  EXPECT_TRUE(runner_.Lines().empty());
  // Every service counts as started, so the environment checks behind them still run.
  StartServicesAndCheckEnvironment();
  EXPECT_EQ(runner_.Lines(), (Lines{kFirewalld, kUfw}));
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu);
  EXPECT_TRUE(pauses_.Pauses().empty());
  StopService("scripted");
  EXPECT_EQ(runner_.Lines().back(), ScriptLine("scripted", "stop")) << "stops still run";
}

// Two failures are mixed in: the depot server's costs a status bit, the protect service's leaves
// just a log line. Firewalld answers 3, so detection goes on to ufw, whose active status sets the
// firewall flag.
TEST_F(Services, TheSetStartsInOrderAndRecordsEachOutcome) {
  for (const char* name : kServices) Unit(name);
  WriteFileText(dir_.File("agent_config"), "");
  runner_.Answer(UnitLine("tolvane_depotserver", "status"), 3);
  runner_.Answer(UnitLine("harbor-protect-service", "status"), 3);
  runner_.Answer(kFirewalld, 3);
  runner_.Answer(kUfw, 0, "Status: active\n");
  test_support::CapturedLog log;
  // With no operator in place the status window prints plain text, so its closing can be read from
  // standard output: a successful end would have added "Done".
  testing::internal::CaptureStdout();
  StartServicesAndCheckEnvironment();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Starting services...\n")
      << "two services did not start";

  Lines expected;
  for (const char* name : kServices) {
    for (const std::string& line : Started(name)) expected.push_back(line);
    // The firewall commands come directly after the agent's own start and status, before the next
    // service starts.
    if (std::string(name) == "tolvane_agent") {
      expected.push_back(kFirewalld);
      expected.push_back(kUfw);
    }
  }
  EXPECT_EQ(runner_.Lines(), expected);
  // Clearing 0x10 gives 0xFFFFFFEF. The protect service failed too, but no bit is cleared for it.
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu & ~0x10u);
  EXPECT_TRUE(RunSummaryFlags().firewallDetected);
  EXPECT_TRUE(RunSummaryFlags().r1softDetected);
  EXPECT_NE(log.Text().find(":R1Soft agent detected.\n"), std::string::npos);
  EXPECT_NE(log.Text().find(":Cannot start harbor-protect-service service.\n"), std::string::npos);
  // Eight services, one pause each: a failing service waits for its status check like the others.
  EXPECT_EQ(pauses_.Pauses().size(), 8u);
}

TEST_F(Services, FailedStartsClearTheirBitsAndSkipTheirChecks) {
  for (const char* name : kServices) Unit(name);
  // Both the agent configuration and a filter table are present, so flags that stay false show
  // that the checks were skipped, not that they found nothing.
  WriteFileText(dir_.File("agent_config"), "");
  WriteFileText(dir_.File("ip_tables_names"), "filter\n");
  for (const char* name : {"ostrel", "tolvane_agent", "tolvane_qovra", "rescue-updater"}) {
    runner_.Answer(UnitLine(name, "status"), 3);
  }
  StartServicesAndCheckEnvironment();
  // The four failed services clear 0x4023 together, which leaves 0xFFFFBFDC.
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu & ~(0x1u | 0x2u | 0x20u | 0x4000u));
  EXPECT_FALSE(RunSummaryFlags().firewallDetected);
  EXPECT_FALSE(RunSummaryFlags().r1softDetected);

  // The next set starts them all: the bits are set again.
  runner_.SetDefault(0);
  // The failing answers belong to single command lines, so each is replaced by a success besides
  // setting the default.
  for (const char* name : {"ostrel", "tolvane_agent", "tolvane_qovra", "rescue-updater"}) {
    runner_.Answer(UnitLine(name, "status"), 0);
  }
  StartServicesAndCheckEnvironment();
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu);
  EXPECT_TRUE(RunSummaryFlags().firewallDetected) << "the IPv4 table list names one";
}

// At most one service fails per case, which shows that a single failure is enough to change how
// the window closes.
struct WindowCase {
  const char* name;
  const char* failing;  // the service whose status check fails; null: none
  const char* closed;   // the window's last event
};

// The parameter comes from the interface class because Services already derives from the test
// base; TestWithParam would bring in that base a second time.
class StartWindow : public Services, public ::testing::WithParamInterface<WindowCase> {};

// Any service of the set that does not start, the one with a warning only among them, closes
// the window as a failed step's.
TEST_P(StartWindow, ClosesAsDoneOnlyWhenEveryServiceStarted) {
  const WindowCase& c = GetParam();
  for (const char* name : kServices) Unit(name);
  if (c.failing != nullptr) runner_.Answer(UnitLine(c.failing, "status"), 3);
  // The operator must exist before the start call, as it receives the window's opening and closing
  // as events instead of printed text.
  test_support::ScriptedOperator op;
  StartServicesAndCheckEnvironment();
  EXPECT_EQ(op.Events(), (Lines{"status Starting services...", c.closed}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartWindow,
    ::testing::Values(WindowCase{"AllStarted", nullptr, "done"},
                      WindowCase{"Ostrel", "ostrel", "failed"},
                      WindowCase{"Schedule", "tolvane_schedule", "failed"},
                      WindowCase{"Agent", "tolvane_agent", "failed"},
                      WindowCase{"DepotServer", "tolvane_depotserver", "failed"},
                      WindowCase{"Qovra", "tolvane_qovra", "failed"},
                      WindowCase{"Rsm", "tolvane_rsm", "failed"},
                      WindowCase{"RescueUpdater", "rescue-updater", "failed"},
                      WindowCase{"ProtectService", "harbor-protect-service", "failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Services, WithoutOstrelItsServicesAndBitAreLeftAlone) {
  SetDefConfigFlagsForTesting(LV_NO_OSTREL);
  for (const char* name : kServices) Unit(name);
  // The bit is cleared beforehand so that a run which wrongly recorded a start would be seen: the
  // word has to come back with 0x1 still clear.
  SetInstallStatusBit(0x1, false);
  StartServicesAndCheckEnvironment();
  for (const std::string& line : runner_.Lines()) {
    EXPECT_EQ(line.find("ostrel."), std::string::npos) << line;
    EXPECT_EQ(line.find("harbor-protect-service"), std::string::npos) << line;
  }
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu & ~0x1u);
  // With the flag gone the same units are started in full, and the successful start sets 0x1
  // again.
  SetDefConfigFlagsForTesting(0);
  StartServicesAndCheckEnvironment();
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu);
}

struct FirewallCase {
  const char* name;
  const char* v4;  // null: no file
  const char* v6;
  int firewalldStatus;
  const char* firewalldOutput;
  int ufwStatus;
  const char* ufwOutput;
  bool detected;
  // How many commands ran shows where detection stopped: 0 when a table list decided, 1 after
  // firewalld, 2 when ufw was asked as well.
  std::size_t commands;
};

class Firewall : public Services, public ::testing::WithParamInterface<FirewallCase> {};

// The order is the IPv4 list, the IPv6 list, firewalld, then ufw. Both commands get an answer even
// in cases that should not reach them, so the command count is what proves the early stop.
TEST_P(Firewall, TheFirstTestThatHoldsDecides) {
  const FirewallCase& c = GetParam();
  if (c.v4 != nullptr) WriteFileText(dir_.File("ip_tables_names"), c.v4);
  if (c.v6 != nullptr) WriteFileText(dir_.File("ip6_tables_names"), c.v6);
  runner_.Answer(kFirewalld, c.firewalldStatus, c.firewalldOutput);
  runner_.Answer(kUfw, c.ufwStatus, c.ufwOutput);
  EXPECT_EQ(DetectFirewall(), c.detected);
  EXPECT_EQ(runner_.Lines().size(), c.commands);
}

// The stopped cases have exit status 0 and the word "inactive", which contains "active", so
// neither the status nor a loose search may decide. In "UfwFailing" the text says active but the
// exit status 1 outweighs it, giving false after two commands.
INSTANTIATE_TEST_SUITE_P(
    Cases, Firewall,
    ::testing::Values(
        FirewallCase{"IpTables", "filter\n", nullptr, 3, "", 1, "", true, 0},
        FirewallCase{"Ip6Tables", "\n", "filter\n", 3, "", 1, "", true, 0},
        FirewallCase{"Firewalld", "", "", 0, "   Active: active (running) since Mon\n", 1, "", true,
                     1},
        FirewallCase{"FirewalldStopped", nullptr, nullptr, 0, "   Active: inactive (dead)\n", 0,
                     "Status: inactive\n", false, 2},
        FirewallCase{"Ufw", nullptr, nullptr, 4, "", 0, "Status: active\n", true, 2},
        FirewallCase{"UfwFailing", nullptr, nullptr, 4, "", 1, "Status: active\n", false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Both lists are redirected again to a directory of this test's own. Only the IPv6 file is
// written, so the last check shows that a table named there does not make the IPv4 query true.
TEST_F(Services, NetfilterTablesCountWhenTheFirstLineNamesOne) {
  test_support::TempDir dir;
  test_support::ScopedSystemPath v4(Common::SystemPath::kIpTablesNames, dir.File("v4"));
  test_support::ScopedSystemPath v6(Common::SystemPath::kIp6TablesNames, dir.File("v6"));
  EXPECT_FALSE(IsIpTablesActive(false)) << "no file";
  // An empty file and a blank first line name no table. The last text, "nat", has no line end and
  // still counts.
  for (const auto& [text, active] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {"\n", false}, {"filter\n", true}, {"nat", true}}) {
    test_support::WriteFileText(dir.File("v6"), text);
    EXPECT_EQ(IsIpTablesActive(true), active) << '"' << text << '"';
  }
  EXPECT_FALSE(IsIpTablesActive(false)) << "the IPv4 list is another file";
}

}  // namespace
