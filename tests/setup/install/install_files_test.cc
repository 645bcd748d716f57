// The files the install driver writes itself: the uninstall wrapper (five lines, 0750, and
// a failure that ends the run), product.config, the Appliance markers only where their
// directory exists, and the product group retried around a lock of /etc/group that is
// removed only when its writer is gone.
#include "setup/install/install_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run/errors/installer_error.h"
#include "support/captured_log.h"
#include "support/pause_recorder.h"
#include "support/recording_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Common::SystemPath;
using test_support::ReadFileText;
using test_support::ScopedSystemPath;
using test_support::TempDir;

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a regular
// file with st_mode 0100750 gives 0750. A path that cannot be read gives 0, which matches none of
// the modes expected below, so a missing file fails the check.
unsigned Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(UninstallWrapper, HasFiveLinesAndPassesEveryArgumentIntact) {
  TempDir dir;
  // The test makes none of these nested directories, so the wrapper's writer has to create them.
  const std::string uninstall = dir.File("lib/KeepAndMend/uninstall");
  test_support::CapturedLog log;
  WriteUninstallWrapper(uninstall);
  const std::string text = ReadFileText(uninstall + "/uninstall");
  // The order of the lines matters: the caller's LD_LIBRARY_PATH is saved before the next line
  // overwrites it. The quotes around $@ keep an argument that holds spaces as one word.
  EXPECT_EQ(text,
            "#!/bin/bash\n"
            "export TOLVANE_SAVED_LD_LIBRARY_PATH=\"$LD_LIBRARY_PATH\"\n"
            "export LD_LIBRARY_PATH=/usr/lib/Tolvane/system_libs/8.2.1:"
            "/usr/lib/Tolvane/KeepAndMend/Common\n"
            "export TOLVANE_UNINSTALLER=1\n" +
                uninstall + "/uninstall-bin -u \"$@\"\n");
  // Offset 12 is the start of the second line, as "#!/bin/bash" and its line end take 12
  // characters. The next line end is found at 67, so the piece is 67 - 12 + 1 = 56 characters
  // long, line end included.
  EXPECT_EQ(text.substr(12, text.find('\n', 12) - 12 + 1).size(), 56u);
  EXPECT_EQ(Mode(uninstall + "/uninstall"), 0750u);
  EXPECT_NE(log.Text().find("Uninstall wrapper created"), std::string::npos);
}

TEST(UninstallWrapper, ThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  // A regular file used as a directory fails with ENOTDIR, 20 on Linux, even for root, which a
  // directory without write permission would not do.
  test_support::WriteFileText(dir.File("file"), "");
  test_support::CapturedLog log;
  EXPECT_THROW(WriteUninstallWrapper(dir.File("file/uninstall")), FatalError);
  EXPECT_NE(log.Text().find("Failed to create uninstall wrapper with error: 20 (Not a directory)"),
            std::string::npos);
}

TEST(ProductConfig, HoldsTheFipsModeReadableByAll) {
  TempDir dir;
  ScopedSystemPath ostrel(SystemPath::kOstrelVarDir, dir.File("opt/var/ostrel"));
  WriteProductConfig(false);
  EXPECT_EQ(ReadFileText(dir.File("opt/var/ostrel/product.config")), "fips_mode=0\n");
  EXPECT_EQ(Mode(dir.File("opt/var/ostrel/product.config")), 0644u);
  // The second write must replace the first line. Appending would leave both modes in the file.
  WriteProductConfig(true);
  EXPECT_EQ(ReadFileText(dir.File("opt/var/ostrel/product.config")), "fips_mode=1\n");
}

TEST(ApplianceMarkers, AreWrittenOnlyIntoAnExistingDirectory) {
  TempDir dir;
  ScopedSystemPath appliance(SystemPath::kApplianceDir, dir.File("Appliance"));
  test_support::CapturedLog log;
  CreateRegistrationMarker();
  // With the directory absent both calls must return without an error and without creating it.
  CreateUpgradeToolScriptForAIOA({"/opt/tool --workflow=qovra"});
  EXPECT_FALSE(std::filesystem::exists(dir.File("Appliance")));
  EXPECT_NE(log.Text().find("not creating Appliance registration pending marker"),
            std::string::npos);
  std::filesystem::create_directory(dir.File("Appliance"));
  CreateRegistrationMarker();
  // An empty list leaves no script behind, even though the directory now exists.
  CreateUpgradeToolScriptForAIOA({});
  EXPECT_FALSE(std::filesystem::exists(dir.File("Appliance/.accomplish_upgrade_tool")));
  // Each command becomes one line of the script, in the order of the list.
  CreateUpgradeToolScriptForAIOA({"/opt/tool --workflow=qovra", "/opt/tool --workflow=tsn"});
  EXPECT_EQ(ReadFileText(dir.File("Appliance/.accomplish_update")), "");
  EXPECT_EQ(Mode(dir.File("Appliance/.accomplish_update")), 0644u);
  EXPECT_EQ(ReadFileText(dir.File("Appliance/.accomplish_upgrade_tool")),
            "/opt/tool --workflow=qovra\n/opt/tool --workflow=tsn\n");
}

struct LockCase {
  const char* name;
  std::string lockText;  // empty: no lock file
  bool removed;
};

class GroupLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(GroupLock, IsRemovedOnlyWhenItsWriterIsGone) {
  TempDir dir;
  const std::string lock = dir.File("group.lock");
  ScopedSystemPath path(SystemPath::kGroupLock, lock);
  // The file is written in every case, also with an empty text, and the last check expects the
  // lock that names no process to be still there.
  test_support::WriteFileText(lock, GetParam().lockText);
  test_support::RecordingRunner runner;
  // The one answer serves every run of the command, so groupadd keeps failing with 10 even after
  // the lock is gone and the retries run to their end.
  runner.Answer("groupadd -f tolvane 2>&1", 10, "groupadd: cannot lock " + lock + "\n");
  test_support::PauseRecorder pauses;
  test_support::CapturedLog log;
  CreateProductGroupRetrying();
  // Three runs with a single pause of 1000 are expected in all cases, so removing the lock changes
  // neither count.
  EXPECT_EQ(runner.Lines().size(), 3u);
  EXPECT_EQ(pauses.Pauses(), (std::vector<std::uint32_t>{1000}));
  EXPECT_EQ(std::filesystem::exists(lock), !GetParam().removed);
}

// The test's own process is certainly alive, while 999999999 is above the highest process number
// Linux can give out, so no running process can have it by chance.
INSTANTIATE_TEST_SUITE_P(Cases, GroupLock,
                         ::testing::Values(LockCase{"HeldByThisProcess", std::to_string(getpid()),
                                                    false},
                                           LockCase{"WriterGone", "999999999", true},
                                           LockCase{"NoProcessNamed", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProductGroup, ThatIsCreatedIsNotRetried) {
  test_support::RecordingRunner runner;
  // Status 0 on the first run ends the loop. A second run would show up as another recorded line.
  runner.Answer("groupadd -f tolvane 2>&1", 0);
  CreateProductGroupRetrying();
  EXPECT_EQ(runner.Lines().size(), 1u);
}

}  // namespace
