// The main road of the product, as an administrator takes it: mvsetup_agent installs the
// package set of mvpayload_agent unattended in the overlay sandbox, and the uninstall wrapper
// it leaves removes everything again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_sandbox.h"
#include "support/has_text.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using test_support::E2eMachine;
using test_support::kBootstrapReport;
using test_support::kTraceLog;
using test_support::SandboxResult;

constexpr const char* kUninstallDir = "/usr/lib/Tolvane/KeepAndMend/uninstall";
constexpr const char* kInstall = "$P --auto --skip-registration --packages-bundle $C\n";
// Where the registry keeps the upgrade tool's key, and the value the installation writes.
constexpr const char* kUpgradeToolKey = "/etc/Tolvane/UpgradeTool.config";
constexpr const char* kUpgradeToolValue =
    "<value name=\"executable\" type=\"TString\">\"/usr/lib/Tolvane/KeepAndMend/"
    "upgrade-tool\"</value>";

unsigned Mode(const SandboxResult& run, const std::string& path) {
  struct stat info {};
  return stat(run.UpperPath(path).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

using test_support::Has;

// Every entry of the upper layer that is neither a whiteout nor a directory holding only
// such entries, as absolute paths inside the sandbox.
std::set<std::string> LeftBehind(const std::string& upper) {
  std::set<std::string> left;
  for (auto it = fs::recursive_directory_iterator(upper); it != fs::end(it); ++it) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0) continue;
    if (S_ISCHR(info.st_mode) && info.st_rdev == 0) continue;  // a whiteout: removed inside
    if (S_ISDIR(info.st_mode)) continue;
    left.insert("/" + it->path().lexically_relative(upper).string());
  }
  return left;
}

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  E2eMachine machine_{std::string(), E2eMachine::Kernel::kModules};
};

TEST_F(MainRoad, UnattendedInstallThenTheWrapperRemovesEverything) {
  const SandboxResult install = machine_.Run(kInstall);
  ASSERT_EQ(install.status, 0) << install.out << install.err << install.File(kTraceLog);
  EXPECT_TRUE(Has(install.out,
                  "Congratulations!\nHarbor Protection Agent has been successfully "
                  "installed in the system.\n"))
      << install.out;
  // Every step of a run that succeeds ends its status line with "Done".
  for (const char* line :
       {"Initializing...Done\nStopping services...Done\n", "Starting services...Done\n"}) {
    EXPECT_TRUE(Has(install.out, line)) << line << " in\n" << install.out;
  }
  const std::string report = install.File(kBootstrapReport);
  for (const char* line :
       {"[Initialize] [Progress] 15\n", "[Initialize] [Progress] 20\n",
        "[Initialize] [Progress] 90\n", "[Initialize] [Progress] 100\n",
        "[InstallPrerequisites] [Progress] 0\n", "[InstallPrerequisites] [Progress] 50\n",
        "[InstallPrerequisites] [Progress] 100\n", "[Install] [Progress] 0\n",
        "[Install] [Progress] 2\n", "[Install] [Progress] 3\n", "[Install] [Progress] 5\n",
        "[Install] [Progress] 10\n", "[Install] [Progress] 50\n", "[Install] [Progress] 95\n",
        "[Install] [Progress] 100\n", "[Result] Success [Code] 0 [Description] \n"}) {
    EXPECT_TRUE(Has(report, line)) << line << " in\n" << report;
  }
  EXPECT_TRUE(Has(install.File(kUpgradeToolKey), kUpgradeToolValue))
      << "the installation registers the agent's upgrade tool";
  const std::string log = install.File(kTraceLog);
  for (const char* line :
       {"Install transaction finished OK.", "Uninstall wrapper created",
        "Successfully installed kernel module blkshot26 0.8.78", "--workflow=qovra>>",
        "Run UpgradeTool: <<", "Finished 26.11.43601 status=0xFFFFFFFF"}) {
    EXPECT_TRUE(Has(log, line)) << line;
  }
  const std::string wrapper = install.File(std::string(kUninstallDir) + "/uninstall");
  EXPECT_EQ(std::count(wrapper.begin(), wrapper.end(), '\n'), 5) << wrapper;
  EXPECT_EQ(Mode(install, std::string(kUninstallDir) + "/uninstall"), 0750u);
  EXPECT_TRUE(install.Exists(std::string(kUninstallDir) + "/uninstall.xml"));
  EXPECT_EQ(install.File("/opt/tolvane/var/ostrel/product.config"), "fips_mode=0\n");
  EXPECT_EQ(Mode(install, "/opt/tolvane/var/ostrel/product.config"), 0644u);
  EXPECT_TRUE(Has(install.File("/etc/Tolvane/Global.config"), "EnableFipsComplianceMode"));
  EXPECT_FALSE(install.Exists("/tmp/deepmirror_inst.lock"));
  EXPECT_TRUE(test_support::FakeCalls(install, "reboot").empty());

  const SandboxResult checks =
      machine_.Run(std::string(kUninstallDir) +
                   "/uninstall-bin --version\n"
                   "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n' | sort\n");
  EXPECT_EQ(checks.out,
            "26.11.43601\nKeepAndMendAgent\nKeepAndMendBootableComponents\nblkshot26_modules\n"
            "dkms\nfsguard\n");

  const std::string reportBefore = install.File(kBootstrapReport);
  const SandboxResult uninstall = machine_.Run(std::string(kUninstallDir) + "/uninstall --auto\n");
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err << uninstall.File(kTraceLog);
  EXPECT_TRUE(Has(uninstall.out,
                  "Please wait while uninstalling Harbor Protection Agent from the "
                  "system...Done\n"))
      << uninstall.out;
  EXPECT_TRUE(Has(uninstall.out,
                  "Harbor Protection Agent has been successfully removed from the system.\n"));
  EXPECT_EQ(uninstall.File(kBootstrapReport), reportBefore)
      << "an uninstallation adds no report line";

  // What may stay, each with its reason; every other entry left is a fault.
  const std::map<std::string, std::string> allowed = {
      {kTraceLog, "the trace log is kept for the administrator"},
      {kBootstrapReport, "the bootstrap report belongs to the remote installation service"},
      {"/usr/bin/crontab", "the test's fake crontab"},
      {"/usr/sbin/modprobe", "the test's fake modprobe"},
      {"/usr/lib/modules/",
       "the running kernel's module tree: the test's link to the kernel headers, and the "
       "indexes that depmod (run by the modules' load test and by dkms) keeps up to date"},
      {"/var/lib/dkms/mok.",
       "dkms's own signing key, made for its first build and kept for later ones"},
      {"/mvtest/", "the test's fakes and their records"},
  };
  for (const std::string& path : LeftBehind(uninstall.upper)) {
    bool known = false;
    for (const auto& [prefix, reason] : allowed) known = known || path.rfind(prefix, 0) == 0;
    EXPECT_TRUE(known) << path << " is left behind";
  }
}

// A purging uninstallation takes the configuration and the registry with it; the next
// installation registers the upgrade tool again and runs it like the first one.
TEST_F(MainRoad, APurgingUninstallThenAFreshInstallSucceeds) {
  ASSERT_EQ(machine_.Run(kInstall).status, 0);
  const SandboxResult purge =
      machine_.Run(std::string(kUninstallDir) + "/uninstall --auto --purge\n");
  ASSERT_EQ(purge.status, 0) << purge.out << purge.err << purge.File(kTraceLog);
  EXPECT_FALSE(purge.Exists(kUpgradeToolKey)) << purge.File(kUpgradeToolKey);
  EXPECT_FALSE(purge.Exists("/etc/Tolvane/Global.config"));

  const SandboxResult again = machine_.Run(std::string("rm -f ") + kTraceLog + "\n" + kInstall);
  ASSERT_EQ(again.status, 0) << again.out << again.err << again.File(kTraceLog);
  EXPECT_TRUE(Has(again.out,
                  "Harbor Protection Agent has been successfully installed in the "
                  "system.\n"))
      << again.out;
  EXPECT_TRUE(Has(again.File(kUpgradeToolKey), kUpgradeToolValue));
  EXPECT_TRUE(Has(again.File(kTraceLog), "Run UpgradeTool: <<"));
  EXPECT_TRUE(Has(again.File(kBootstrapReport), "[Result] Success [Code] 0 [Description] \n"));
}

// On a machine whose root never ran rpm, rpm would make its database in root's home on the
// first question put to it: neither the runs' own questions nor those of the packages'
// scripts (dkms asks rpm while a module is removed) leave one there.
TEST(RootsHome, AnInstallAndAPurgeLeaveNoRpmDatabase) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  E2eMachine machine;
  const SandboxResult install = machine.Run(kInstall);
  ASSERT_EQ(install.status, 0) << install.out << install.err << install.File(kTraceLog);
  EXPECT_FALSE(install.Exists("/root/.rpmdb")) << install.File(kTraceLog);
  const SandboxResult purge =
      machine.Run(std::string(kUninstallDir) + "/uninstall --auto --purge\n");
  ASSERT_EQ(purge.status, 0) << purge.out << purge.err << purge.File(kTraceLog);
  EXPECT_FALSE(purge.Exists("/root/.rpmdb")) << purge.File(kTraceLog);
  const SandboxResult left = machine.Run("ls -d /var/tmp/mvsetup-rpmdb.* 2>/dev/null\n");
  EXPECT_EQ(left.out, "") << "the runs' empty databases went with them";
}

// The seconds of the trace log's "Waited <s> s for <what>" line; -1 without one.
double WaitedSeconds(const std::string& log, const std::string& what) {
  const std::regex line(":Waited ([0-9.]+) s for " + what + "\n");
  std::smatch match;
  return std::regex_search(log, match, line) ? std::stod(match[1].str()) : -1;
}

// The test package set brings no agent-core service: the enhanced-security step gives up
// after the caller's budget of waiting (5 x 2 s), not the library's own 15 s, the trace
// log says what the run waited for, and the unattended output stays as it is.
TEST(MainRoadWithoutAgentCore, TheEnhancedSecurityStepTakesTheCallersBudget) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  E2eMachine machine;
  const SandboxResult install = machine.Run(kInstall);
  ASSERT_EQ(install.status, 0) << install.out << install.err << install.File(kTraceLog);
  const std::string log = install.File(kTraceLog);
  const double waited = WaitedSeconds(log, "the ostrel service: OskClient");
  EXPECT_GE(waited, 9.5) << log;
  EXPECT_LE(waited, 12.5) << log;
  EXPECT_TRUE(Has(log, "Failed to request enhanced security password:"));
  EXPECT_FALSE(Has(install.out + install.err, "ostrel")) << install.out << install.err;
}

}  // namespace
