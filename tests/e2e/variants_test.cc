// Variants of the main road: the RPM signing key where the machine keeps such keys, an
// uninstallation that keeps the configuration or finds another product of the family, a
// service that does not start with and without --strict, and a package whose %pre refuses
// the installation. Their package set's kernel lists name the running kernel, so the
// kernel modules come from their precompiled tarball instead of a build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/e2e_sandbox.h"
#include "support/fake_enlister.h"
#include "support/has_text.h"
#include "support/sandbox.h"

namespace {

using test_support::E2eMachine;
using test_support::kBootstrapReport;
using test_support::kInstalledPackages;
using test_support::kTraceLog;
using test_support::SandboxResult;

constexpr const char* kInstall =
    "$P --auto --skip-registration --packages-bundle /tmp/bundle.zip\n";
constexpr const char* kUninstall = "/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall --auto";

using test_support::Has;

// The test package set (with the agent package of a fault) as a bundle file /tmp/bundle.zip
// whose kernel lists name the running kernel.
std::string Bundle(const std::string& fault = "") {
  return "mkdir -p /tmp/b && cp -r $B/. /tmp/b/ && " +
         (fault.empty() ? std::string() : "cp $F/" + fault + "/*.rpm /tmp/b/ && ") +
         "uname -r | tee -a /tmp/b/fsguard.lst >> /tmp/b/blkshot26_modules.lst && "
         "(cd /tmp/b && zip -qr /tmp/bundle.zip .)\n";
}

class Variants : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  SandboxResult Install(const std::string& before, const std::string& install = kInstall) {
    return machine_.Run(before + install);
  }
  SandboxResult Install() { return Install(Bundle()); }
  E2eMachine machine_{std::string(), E2eMachine::Kernel::kModules};
};

TEST_F(Variants, TheSigningKeyGoesWhereTheMachineKeepsRpmKeys) {
  const SandboxResult run = Install(Bundle() + "mkdir -p /etc/pki/rpm-gpg\n");
  ASSERT_EQ(run.status, 0) << run.err << run.File(kTraceLog);
  EXPECT_TRUE(
      Has(run.File(kTraceLog), "GPG key installed to /etc/pki/rpm-gpg/RPM-GPG-KEY-Tolvane"));
  EXPECT_TRUE(Has(run.File(kTraceLog), "Loading tarball for blkshot26-0.8.78"));
  EXPECT_TRUE(Has(run.File("/etc/pki/rpm-gpg/RPM-GPG-KEY-Tolvane"),
                  "-----BEGIN PGP PUBLIC KEY BLOCK-----"));
}

TEST_F(Variants, TheOperatorsProxyGoesIntoTheAgentCoresProxyFile) {
  const char* install =
      "$P --auto --skip-registration --http-proxy-host proxy.example --http-proxy-port 3128 "
      "--http-proxy-login 'corp\\ann' --http-proxy-password 'p@ss' "
      "--packages-bundle /tmp/bundle.zip\n";
  const SandboxResult run = Install(Bundle(), install);
  ASSERT_EQ(run.status, 0) << run.err << run.File(kTraceLog);
  const std::string file = "/opt/tolvane/var/ostrel/http-proxy.yaml";
  const std::string proxy = run.File(file);
  EXPECT_TRUE(Has(proxy, "http-proxy: corp%5Cann:p%40ss@proxy.example:3128")) << proxy;
  EXPECT_TRUE(Has(proxy, "https-proxy: corp%5Cann:p%40ss@proxy.example:3128")) << proxy;
  struct stat info {};
  ASSERT_EQ(stat(run.UpperPath(file).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(Has(run.File(kTraceLog), "HTTP proxy configuration saved into ostrel config"));
  EXPECT_FALSE(Has(run.File(kTraceLog), "p@ss"));
}

TEST_F(Variants, NoPurgeKeepsTheConfiguration) {
  const int installed = Install().status;
  ASSERT_EQ(installed, 0);
  const SandboxResult run =
      machine_.Run(std::string(kUninstall) + " --no-purge\n" + kInstalledPackages);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("KeepAndMendAgent\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.Exists("/etc/Tolvane/Global.config"));
  EXPECT_FALSE(run.Exists("/opt/tolvane/var/ostrel/product.config"));
}

TEST_F(Variants, AnotherProductKeepsEveryTreeAndItsPackages) {
  const int installed = Install().status;
  ASSERT_EQ(installed, 0);
  // Another product of the family whose record lists the same packages.
  const SandboxResult run = machine_.Run(
      "mkdir -p /usr/lib/Tolvane/Other/uninstall && "
      "cp /usr/lib/Tolvane/KeepAndMend/uninstall/uninstall.xml /usr/lib/Tolvane/Other/uninstall/ "
      "&& printf '#!/bin/bash\\n' > /usr/lib/Tolvane/Other/uninstall/uninstall && "
      "chmod 755 /usr/lib/Tolvane/Other/uninstall/uninstall\n" +
      std::string(kUninstall) + "\n" + kInstalledPackages);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "KeepAndMendAgent\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "dkms\n")) << run.out;
  for (const char* path : {"/opt/tolvane/var/ostrel/product.config", "/etc/Tolvane/Global.config",
                           "/usr/lib/Tolvane/Other/uninstall/uninstall"}) {
    EXPECT_TRUE(run.Exists(path)) << path;
  }
}

struct StrictCase {
  const char* name;
  const char* options;
  int status;
  const char* result;
};

class FailingService : public Variants, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(FailingService, FailsTheRunOnlyWithStrict) {
  const SandboxResult run =
      Install(Bundle("status"), std::string("$P --auto --skip-registration ") + GetParam().options +
                                    " --packages-bundle /tmp/bundle.zip\n");
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_TRUE(Has(run.File(kBootstrapReport), GetParam().result)) << run.File(kBootstrapReport);
  EXPECT_TRUE(Has(run.out, "- failed to start service 'tolvane_agent'.\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingService,
    ::testing::Values(StrictCase{"Strict", "--strict", 1,
                                 "[Result] Failed [Code] 4294967293 [Description] \n"},
                      StrictCase{"NotStrict", "", 0, "[Result] Success [Code] 0 [Description] \n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Variants, AFailingPreEndsTheRunAndTheUninstallRemovesWhatCameBefore) {
  const SandboxResult run = Install(Bundle("pre"));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "KeepAndMendAgent: this system is not supported")) << run.out;
  EXPECT_FALSE(Has(run.out, "warning: KeepAndMendAgent")) << run.out;
  EXPECT_TRUE(
      Has(run.File(kBootstrapReport), "[Result] Failed [Code] 1 [Description] Exit Error\n"))
      << run.File(kBootstrapReport);
  const SandboxResult before = machine_.Run(kInstalledPackages);
  EXPECT_TRUE(Has(before.out, "dkms\n")) << before.out;
  const SandboxResult uninstall = machine_.Run(std::string("$P --auto -u\n") + kInstalledPackages);
  EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  EXPECT_EQ(uninstall.out.find("dkms\n"), std::string::npos) << uninstall.out;
}

// What the machine of the older release says and holds: its uninstaller names it, root's
// crontab has the scheduler section.
constexpr const char* kOlderRelease =
    R"(cat > /usr/lib/Tolvane/KeepAndMend/uninstall/uninstall <<'END'
#!/bin/bash
[ "$1" = --product-info ] && echo 'TB_CLOUD 26.10.40000 VENDOR_TOLVANE'
END
cat > /mvtest/crontab <<'END'
0 1 * * * backup
# Start of Tolvane scheduler section. Please don't edit it manually.
5 * * * * sched
# End of Tolvane scheduler section.
END
)";

// An upgrade over the older release: the package the new set leaves out goes, the
// scheduler section leaves root's crontab, and the upgrade tool is told the old version.
TEST_F(Variants, AnUpgradeRemovesTheLeftOutPackageAndTheSchedulerSection) {
  const int old = Install("(cd $O && zip -q -0 /tmp/old.zip *.rpm)\n",
                          "$P --auto --skip-registration --packages-bundle /tmp/old.zip\n")
                      .status;
  ASSERT_EQ(old, 0);
  const SandboxResult before = machine_.Run(kInstalledPackages);
  ASSERT_TRUE(Has(before.out, "TolvaneESXSupport\n")) << before.out;
  // The older release's uninstaller says what it is; root's crontab has the section. The
  // update of the registration needs a registration tool that answers.
  const SandboxResult upgrade =
      machine_.Run(std::string(kOlderRelease) + Bundle() + test_support::kRecordCalls + " " +
                   kInstall + kInstalledPackages);

  EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  const std::string log = upgrade.File(kTraceLog);
  EXPECT_TRUE(Has(log, "Already installed product version: TB_CLOUD 26.10.40000 VENDOR_TOLVANE"))
      << log;
  EXPECT_TRUE(Has(log, "--previous-version=26.10.40000")) << log;
  EXPECT_TRUE(Has(log, "Need to update qovra registration")) << log;
  // The agent package's registration tool updated the registration: bit 0x800 stays set.
  EXPECT_TRUE(Has(log,
                  "Try to run command: /usr/lib/Tolvane/EnlisterTool/Enlister -o register "
                  "--update -s qovra -t cloud"))
      << log;
  EXPECT_TRUE(Has(log.substr(log.rfind("Finished ")), "status=0xFFFFFFFF")) << log;
  EXPECT_FALSE(Has(upgrade.out, "TolvaneESXSupport\n")) << upgrade.out;
  EXPECT_TRUE(Has(upgrade.out, "KeepAndMendAgent\n")) << upgrade.out;
  EXPECT_EQ(upgrade.File("/mvtest/crontab"), "0 1 * * * backup\n");
}

}  // namespace
