// The run's temporary directories marked as alive, and the removal at start of those that
// killed runs left: only this program's names, only private directories of this user, only
// with a lock file that nobody holds.
#include "run/util/run_directories.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/captured_log.h"
#include "support/stepped_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

TEST(RunDirectoryName, IsOneOfTheProgramsTemporaryDirectories) {
  for (const char* name :
       {"RPMS.a1B2c3", "mvsetup-res.XXXXXX", "mvsetup-data.000000", "mvsetup-cron.abcdef",
        "mvsetup-rpmdb.Q1w2E3", "tolvane-keep-Zz9Zz9", "mvsetup.abcdef"}) {
    EXPECT_TRUE(IsRunDirectoryName(name)) << name;
  }
  for (const char* name : {"RPMS.a1B2c", "RPMS.a1B2c3d", "RPMS.a1/2c3", "rpms.a1B2c3",
                           "mvsetup.abcde", "mvsetup.abcdef.", "RPMS.a1B2c.", "other"}) {
    EXPECT_FALSE(IsRunDirectoryName(name)) << name;
  }
}

class RunDirectories : public ::testing::Test {
 protected:
  // A directory as this run would make it, marked alive.
  std::string Made(const std::string& name) {
    const std::string path = place_.File(name);
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    test_support::WriteFileText(path + "/package.rpm", "a copy of a package");
    MarkRunDirectoryAlive(path);
    return path;
  }
  // The same made by a run that then was killed.
  std::string Killed(const std::string& name) {
    const std::string path = place_.File(name);
    const pid_t pid = fork();
    if (pid == 0) {
      Made(name);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return path;
  }
  void Sweep() { RemoveDeadRunDirectories({place_.path(), place_.path() + "/."}); }

  TempDir place_;
  test_support::CapturedLog log_;
};

TEST_F(RunDirectories, ThoseOfKilledRunsGoAndLiveOnesStay) {
  const std::string live = Made("RPMS.live00");
  const std::string dead = Killed("RPMS.dead00");
  const std::string deadRes = Killed("mvsetup-res.dead01");
  ASSERT_TRUE(fs::exists(dead + "/.mvsetup-alive"));
  Sweep();
  EXPECT_TRUE(fs::exists(live + "/package.rpm"));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(deadRes));
  EXPECT_NE(log_.Text().find("Removed " + dead +
                             ", left by a run that ended early: 3 entries, "
                             "status 0"),
            std::string::npos)
      << log_.Text();
  // Given up, the directory goes as the run removes it: no lock file is left in it.
  ReleaseRunDirectory(live);
  fs::remove(live + "/package.rpm");
  EXPECT_EQ(rmdir(live.c_str()), 0);
}

TEST_F(RunDirectories, AnythingElseStays) {
  // No lock file: a run may have only just made it.
  ASSERT_EQ(mkdir(place_.File("RPMS.nolock").c_str(), 0700), 0);
  // Not this program's name, not private, a link to a dead one.
  const std::string foreign = Killed("RPMS.foreign");
  fs::rename(foreign, place_.File("other.dead00"));
  const std::string open = Killed("RPMS.open00");
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  const std::string target = Killed("mvsetup-data.target");
  fs::rename(target, place_.File("target"));
  fs::create_directory_symlink(place_.File("target"), place_.File("mvsetup-data.link00"));
  Sweep();
  for (const char* name : {"RPMS.nolock", "other.dead00", "RPMS.open00", "target/package.rpm",
                           "mvsetup-data.link00"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(place_.File(name)))) << name;
  }
}

// An uninstallation killed while it held the kept configuration: its directory may hold
// the only copy of those files, so it stays, named in the log; an empty one goes.
TEST_F(RunDirectories, KeptFilesOfAKilledUninstallationStay) {
  const std::string kept = Killed("tolvane-keep-dead00");
  const std::string empty = place_.File("tolvane-keep-dead01");
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(mkdir(empty.c_str(), 0700) == 0 ? (MarkRunDirectoryAlive(empty), 0) : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(fs::exists(empty + "/.mvsetup-alive"));
  Sweep();
  EXPECT_EQ(test_support::ReadFileText(kept + "/package.rpm"), "a copy of a package");
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_NE(log_.Text().find("Leaving " + kept), std::string::npos) << log_.Text();
}

// Another run may sweep at any moment: at every system call of the marking, a lock file at
// its name is one whose lock is held, never one a sweep could take for a killed run's.
TEST_F(RunDirectories, TheLockFileAppearsWithItsLockHeld) {
  const std::string dir = place_.File("RPMS.trace0");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  int unlocked = 0;
  const test_support::SteppedRun run = test_support::StepEverySystemCall(
      [&] {
        MarkRunDirectoryAlive(dir);
        return 0;
      },
      [&] {
        const int fd = open((dir + "/.mvsetup-alive").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) ++unlocked;
        close(fd);  // gives a lock taken here back before the marking goes on
      });
  if (!run.traced) GTEST_SKIP() << "this process may not trace its children here";
  ASSERT_EQ(run.status, 0);
  EXPECT_GT(run.stops, 0);
  EXPECT_EQ(unlocked, 0);
  // The run that marked it is gone: the sweep takes it for dead.
  Sweep();
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(RunDirectories, AnotherUsersDirectoryStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  const std::string dead = Killed("RPMS.other0");
  ASSERT_EQ(chown(dead.c_str(), 65534, 65534), 0);
  Sweep();
  EXPECT_TRUE(fs::exists(dead + "/package.rpm"));
}

}  // namespace
