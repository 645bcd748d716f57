// Tool lookup, process lookup, account lookup, file-system names and the network-mount test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/linux/find_executable.h"
#include "files/linux/fs_type_name.h"
#include "files/linux/network_mount.h"
#include "files/linux/user_info.h"
#include "support/temp_dir.h"

namespace {

// The order counts, because the tests compare whole vectors. Each entry ends in a slash, the form
// in which PATH components are expected in the result too.
const std::vector<std::string> kSystemDirs = {"/sbin/",    "/usr/sbin/", "/usr/local/sbin/",
                                              "/bin/",     "/usr/bin/",  "/usr/local/bin/",
                                              "/lib/udev/"};

// Directories taken from PATH come after the system ones, so a system directory is ahead of them
// in the list.
std::vector<std::string> SystemDirsPlus(std::vector<std::string> extra) {
  std::vector<std::string> all = kSystemDirs;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

TEST(ExecutableSearchListTest, PathComponents) {
  struct Case {
    const char* path;
    std::vector<std::string> expected;
  };
  // Components are compared after the slash is added: in "/usr/bin:/sbin/:/opt/a:/opt/a/" the
  // first two are already system directories and the last two are the same, so only "/opt/a/" is
  // added. With an empty first component, as in ":/opt/d", nothing is added at all.
  const Case cases[] = {
      {nullptr, kSystemDirs},
      {"", kSystemDirs},
      {"/opt/x/bin::/usr/bin", SystemDirsPlus({"/opt/x/bin/"})},
      {"/opt/a/:/opt/b", SystemDirsPlus({"/opt/a/", "/opt/b/"})},
      {"/usr/bin:/sbin/:/opt/a:/opt/a/", SystemDirsPlus({"/opt/a/"})},
      // Relative components are skipped, the rest of PATH still counts.
      {"bin:./tools:/opt/c:.", SystemDirsPlus({"/opt/c/"})},
      {":/opt/d", kSystemDirs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(unset)");
    EXPECT_EQ(ExecutableSearchList(c.path), c.expected);
  }
}

class FindExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("PATH");
    // Copied because a later setenv may invalidate the pointer from getenv. An unset PATH is saved
    // as empty and put back as empty; ExecutableSearchList gives the same list for both.
    saved_path_ = old != nullptr ? old : "";
    // The process id makes it unlikely that a real program in a system directory, which is listed
    // ahead of PATH, has this name.
    name_ = "mv-test-tool-" + std::to_string(getpid());
  }
  // PATH belongs to the whole process, so without this the following tests would search temporary
  // directories.
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  static void MakeTool(const std::string& path, mode_t mode = 0755) {
    test_support::WriteFileText(path, "#!/bin/sh\nexit 0\n");
    // chmod sets the exact bits, whatever the umask left on the newly written file.
    chmod(path.c_str(), mode);
  }

  std::string saved_path_;
  std::string name_;
};

TEST_F(FindExecutableTest, FindsOnPathCachesAndForgetsARemovedTool) {
  test_support::TempDir first, second;
  setenv("PATH", (first.path() + ":" + second.path()).c_str(), 1);
  // The failed lookup must not be remembered, or the tool made next in the second directory would
  // stay unseen.
  EXPECT_EQ(FindExecutable(name_), "");

  MakeTool(second.File(name_));
  EXPECT_EQ(FindExecutable(name_), second.File(name_));

  // The cached path wins while it stays executable, even over an earlier directory.
  MakeTool(first.File(name_));
  EXPECT_EQ(FindExecutable(name_), second.File(name_));

  // Once the cached path is gone the search runs again, and it now finds the copy in the first
  // directory.
  unlink(second.File(name_).c_str());
  EXPECT_EQ(FindExecutable(name_), first.File(name_));
}

TEST_F(FindExecutableTest, IgnoresFilesWithoutExecutePermission) {
  test_support::TempDir dir;
  setenv("PATH", dir.path().c_str(), 1);
  // Mode 0644 has no execute bit for anyone, so the result is the same when the test runs as root.
  MakeTool(dir.File(name_), 0644);
  EXPECT_EQ(FindExecutable(name_), "");
}

TEST_F(FindExecutableTest, NeverFindsARelativePathComponent) {
  test_support::TempDir dir;
  mkdir(dir.File("bin").c_str(), 0755);
  MakeTool(dir.File("bin/" + name_));
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // From here "bin" really leads to the tool, so an empty answer can only come from skipping the
  // relative component.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  setenv("PATH", "bin", 1);
  const std::string found = FindExecutable(name_);
  // The working directory is put back before the result is checked, so a failed check does not
  // leave later tests in the temporary directory.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(found, "");
}

TEST(FindProcessesByExeTest, FindsThisProcessAndNothingForAnUnknownFile) {
  char exe[4096] = {};
  // readlink adds no terminator; the zero-filled buffer and the one byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::vector<int> pids{-5};
  FindProcessesByExe(exe, pids);
  EXPECT_NE(std::find(pids.begin(), pids.end(), getpid()), pids.end());

  // The vector still holds the matches of the first call, so this shows that the output is
  // replaced and not appended to.
  FindProcessesByExe("/nonexistent/program", pids);
  EXPECT_TRUE(pids.empty());
}

TEST(UserInfoTest, RootAndAnAbsentAccount) {
  UserInfo root;
  ASSERT_TRUE(GetUserInfo(0, root, false));
  EXPECT_EQ(root.uid, 0);
  EXPECT_EQ(root.name, "root");
  EXPECT_FALSE(root.home.empty());

  UserInfo cached;
  EXPECT_TRUE(GetUserInfo(0, cached, false));
  EXPECT_EQ(cached.name, "root");
  EXPECT_TRUE(GetUserInfo(0, cached, true));

  UserInfo absent;
  // Filled in beforehand to show that a failed lookup clears the name and sets both ids to -1,
  // leaving nothing from an earlier account.
  absent.name = "stale";
  EXPECT_FALSE(GetUserInfo(4000000000u, absent, false));
  EXPECT_EQ(absent.uid, -1);
  EXPECT_EQ(absent.gid, -1);
  EXPECT_TRUE(absent.name.empty());
  EXPECT_FALSE(GetUserInfo(4000000000u, absent, false));  // from the cache
}

TEST(FileSystemTypeNameTest, KnownMagicNumbersAndTheRest) {
  struct Case {
    unsigned long magic;
    const char* name;
  };
  // Several numbers may share a name, as three do for "ext2". The sum 0x10000EF53 is cut to 0xEF53
  // and so gives "ext2" as well.
  const Case cases[] = {
      {0xEF53, "ext2"},         {0xEF51, "ext2"},
      {0x137D, "ext2"},         {0x58465342, "xfs"},
      {0x9123683E, "btrfs"},    {0x6969, "nfs"},
      {0xFF534D42, "cifs"},     {0x4D44, "vfat"},
      {0x5346544E, "ntfs"},     {0x1021994, "tmpfs"},
      {0x52654973, "reiserfs"}, {0x3153464A, "jfs"},
      {0x2478, "minix"},        {0x002F, "qnx4fs"},
      {0x12FF7B6, "sysvfs"},    {0x100000000ul + 0xEF53, "ext2"},  // only the low 32 bits count
      {0x794C7630, "unknown"},  {0, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    EXPECT_STREQ(GetFileSystemTypeName(c.magic), c.name);
  }
  // The answer for an unknown number does not depend on the previous call.
  GetFileSystemTypeName(0x58465342);
  EXPECT_STREQ(GetFileSystemTypeName(0x12345678), "unknown");
}

TEST(NetworkMountTest, InsideANetworkMountDirectory) {
  struct Case {
    const char* path;
    bool inside;
  };
  // A path counts when it starts with the prefix and has a slash after the mount's name, even with
  // nothing behind it; the mount directory itself does not count. The comparison is on the text
  // alone, so "/var/run/.mnt_net_a/x" is refused although /var/run is often a link to /run.
  const Case cases[] = {
      {"/run/.mnt_net_a/x", true}, {"/run/.mnt_net_a/x/y", true},
      {"/run/.mnt_net_a/", true},  {"/run/.mnt_net_a", false},
      {"/run/.mnt_netx/y", false}, {"/var/run/.mnt_net_a/x", false},
      {"/run/.mnt_net_", false},   {"/r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsOnNetworkMount(c.path, "/run/.mnt_net_"), c.inside);
  }
}

TEST(NetworkMountTest, PrefixIsTheCanonicalRunDirectory) {
  char resolved[PATH_MAX];
  // Resolves the link where /var/run is one and falls back to the literal path when realpath
  // fails, so the expected prefix fits either system layout.
  const std::string base = realpath("/var/run", resolved) != nullptr ? resolved : "/var/run";
  EXPECT_EQ(NetworkMountPrefix(), base + "/.mnt_net_");
  EXPECT_TRUE(IsOnNetworkMount(NetworkMountPrefix() + "share/file"));
}

// The prefix is absolute, so a path without a leading slash cannot match it, and it is not
// completed with the working directory.
TEST(NetworkMountTest, ARelativePathAnswersFalse) {
  EXPECT_FALSE(IsOnNetworkMount("run/.mnt_net_a/x"));
  EXPECT_FALSE(IsOnNetworkMount(""));
}

}  // namespace
