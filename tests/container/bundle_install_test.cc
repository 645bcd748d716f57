// The test package set installs with the real rpm into a private root, and its packages'
// requirements hold: run as root inside the overlay sandbox, the machine stays untouched.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
};

// Runs `script` with bash inside a fresh sandbox; stdout and stderr together.
Result InSandbox(const std::string& script) {
  char pattern[] = "/tmp/mv_bundle_test.XXXXXX";
  const fs::path state = mkdtemp(pattern);
  const std::string command = std::string(MV_SOURCE_DIR) + "/tests/sandbox.sh '" + state.string() +
                              "' /bin/bash -c '" + script + "' 2>&1";
  Result r;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    r.status = pclose(p);
  }
  fs::remove_all(state);
  return r;
}

struct InstallCase {
  const char* label;
  const char* packages;  // globs inside the bundle directory
  bool installs;
  const char* expected;  // in the output: the installed list, or rpm's complaint
};

class BundleInstall : public ::testing::TestWithParam<InstallCase> {};

TEST_P(BundleInstall, RpmInstallsWhatItsRequirementsAllow) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the overlay sandbox";
  const InstallCase& c = GetParam();
  const std::string script =
      std::string("cd ") + MV_TEST_BUNDLE + " && rpm --root /tmp/r -i " + c.packages +
      " && rpm --root /tmp/r -qa --qf \"%{NAME}\\n\" | sort | tr \"\\n\" \" \"";
  const Result r = InSandbox(script);
  ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
  EXPECT_EQ(WEXITSTATUS(r.status) == 0, c.installs) << r.out;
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
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the overlay sandbox";
  const Result r = InSandbox(std::string("cd ") + MV_TEST_BUNDLE +
                             " && rpm --root /tmp/r -i *.rpm 2>/dev/null && cat "
                             "/tmp/r/usr/lib/Tolvane/fsguard/fsguard.info");
  EXPECT_EQ(r.out, "fsguard-1.1-1602\n");
}

}  // namespace
