// The table of fixed system paths: its built-in values, and test overrides that come back.
#include "core/linux/system_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/linux/unique_fd.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Common::SystemPath;

// Compares entries of the path table with literal strings, then replaces one entry for the length
// of a scope and checks that the built-in value returns. The last test is apart from the table: it
// follows one descriptor through the owner type UniqueFd, by move, destruction and release.
TEST(SystemPaths, BuiltInValues) {
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kTraceLog), "/var/log/deepmirror-setup.log");
  EXPECT_STREQ(Common::GetSystemPathC(SystemPath::kReportLogDir), "/var/log/TolvaneRemoteInstall/");
  // With a start position of 0, rfind can match at the beginning and nowhere else, so this fixes
  // the first two directories and their order and leaves the rest of the list open.
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kToolDirectories).rfind("/sbin/:/usr/sbin/:", 0), 0u);
}

// The machine's directories that the drivers and the lower layers build their paths on.
TEST(SystemPaths, TheMachinesDirectories) {
  const struct {
    SystemPath which;
    const char* path;
  } rows[] = {{SystemPath::kTmpDir, "/tmp"},           {SystemPath::kVarLibDir, "/var/lib"},
              {SystemPath::kVarLogDir, "/var/log"},    {SystemPath::kVarCacheDir, "/var/cache"},
              {SystemPath::kEtcDir, "/etc"},           {SystemPath::kOptDir, "/opt"},
              {SystemPath::kBinDir, "/bin"},           {SystemPath::kUsrBinDir, "/usr/bin"},
              {SystemPath::kLibRootDir, "/lib"},       {SystemPath::kLib64Dir, "/lib64"},
              {SystemPath::kLibDir, "/usr/lib"},       {SystemPath::kDefaultTempDir, "/var/tmp"},
              {SystemPath::kAgentHome, "/opt/tolvane"}};
  for (const auto& row : rows) EXPECT_EQ(Common::GetSystemPath(row.which), row.path);
}

TEST(SystemPaths, TestBinariesKeepTheRegistryWhereNothingCanBeCreated) {
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kRegistryMachineDir),
            "/proc/no-registry-in-tests/machine");
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kRegistryUserDir), "/proc/no-registry-in-tests/user");
  // The kernel lets nobody, root included, make directories in /proc, so a registry write that
  // slips into a test fails instead of leaving files on the machine.
  EXPECT_NE(mkdir("/proc/no-registry-in-tests", 0700), 0);
}

TEST(SystemPaths, AnOverrideLastsAsLongAsItsScope) {
  {
    test_support::ScopedSystemPath fips(SystemPath::kFipsEnabled, "/tmp/fixture/fips_enabled");
    EXPECT_EQ(Common::GetSystemPath(SystemPath::kFipsEnabled), "/tmp/fixture/fips_enabled");
    EXPECT_EQ(Common::GetSystemPath(SystemPath::kProc), "/proc") << "other entries unchanged";
  }
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kFipsEnabled), "/proc/sys/crypto/fips_enabled");
}

TEST(UniqueFd, ClosesOnceWhenItGoesAndGivesUpOnRelease) {
  test_support::TempDir dir;
  int raw = -1;
  {
    // O_CREAT makes the file that the second open further down expects to find.
    Common::UniqueFd fd(open(dir.File("a").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    raw = fd.get();
    // The move has to empty its source. Otherwise both destructors would close the same number,
    // and the second could hit a descriptor opened in between.
    Common::UniqueFd moved(std::move(fd));
    EXPECT_FALSE(fd);
    EXPECT_EQ(moved.get(), raw);
  }
  EXPECT_EQ(fcntl(raw, F_GETFD), -1) << "closed by the owner it was moved to";
  Common::UniqueFd kept(open(dir.File("a").c_str(), O_RDONLY | O_CLOEXEC));
  // Release hands the number back still open, so the test has to close it itself.
  const int released = kept.release();
  EXPECT_FALSE(kept);
  EXPECT_NE(fcntl(released, F_GETFD), -1);
  close(released);
}

}  // namespace
