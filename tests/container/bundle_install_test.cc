// The test package set installs with the real rpm into a private root, and its packages'
// requirements hold: run as root inside the overlay sandbox, the machine stays untouched.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs `script` with bash inside a fresh sandbox; stdout and stderr together.
test_support::SandboxResult InSandbox(const std::string& script) {
  test_support::TempDir state;
  return test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", "exec 2>&1; " + script});
}

struct InstallCase {
  const char* label;
  const char* packages;  // globs inside the bundle directory
  bool installs;
  const char* expected;  // in the output: the installed list, or rpm's complaint
};

class BundleInstall : public ::testing::TestWithParam<InstallCase> {};

TEST_P(BundleInstall, RpmInstallsWhatItsRequirementsAllow) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  const InstallCase& c = GetParam();
  const std::string script =
      std::string("cd ") + MV_TEST_BUNDLE + " && rpm --root /tmp/r -i " + c.packages +
      " && rpm --root /tmp/r -qa --qf \"%{NAME}\\n\" | sort | tr \"\\n\" \" \"";
  const test_support::SandboxResult r = InSandbox(script);
  EXPECT_EQ(r.status == 0, c.installs) << r.out;
  EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Bundle, BundleInstall,
    ::testing::Values(
        InstallCase{"WholeSet", "*.rpm", true,
                    "KeepAndMendAgent KeepAndMendBootableComponents MySQLPlugin OraclePlugin "
                    "PcsPlugin ProxmoxPlugin blkshot26_modules dkms dkms20 fsguard "},
        InstallCase{"PluginNeedsTheAgent", "PcsPlugin-*.rpm", false,
                    "KeepAndMendAgent is needed by PcsPlugin-26.11.43601-1.x86_64"},
        InstallCase{"AgentNeedsTheModules", "KeepAndMend*.rpm", false,
                    "fsguard is needed by KeepAndMendAgent-26.11.43601-1.x86_64"},
        InstallCase{"OlderDkmsStandsInForDkms", "fsguard-*.rpm dkms20-*.rpm", true,
                    "dkms20 fsguard "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BundleInstall, PackagesPutTheirFilesUnderTheProductDirectory) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  const test_support::SandboxResult r =
      InSandbox(std::string("cd ") + MV_TEST_BUNDLE +
                " && rpm --root /tmp/r -i *.rpm 2>/dev/null && cat "
                "/tmp/r/usr/lib/Tolvane/fsguard/fsguard.info");
  EXPECT_EQ(r.out, "fsguard-1.1-1602\n");
}

}  // namespace
