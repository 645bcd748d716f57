// Restores only root can make, run by this test binary inside the overlay sandbox: device
// nodes, other owners with set-user-id modes (also over a second name of a file outside),
// trusted and security attributes. Everything
// is made inside the child's own temporary directory; each case skips with its reason when
// the privilege or the file system's support is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "backup_fixture.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

using Ids = std::vector<std::uint32_t>;

// The cases run only in the rerun inside the sandbox; the suite's name keeps them out of
// the test list, where BackupSandbox stands for them.
class BackupChild : public BackupTest {
 protected:
  void SetUp() override {
    if (!test_support::InSandboxChild()) GTEST_SKIP() << "run by BackupSandbox";
    BackupTest::SetUp();
  }
};

TEST_F(BackupChild, DeviceRoundTrip) {
  if (mknod(Src("c").c_str(), S_IFCHR | 0640, makedev(240, 7)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  ASSERT_EQ(chmod(Src("c").c_str(), 0640), 0);
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("c", sink)), "success");
  EXPECT_EQ(sink.Ids(), (Ids{1, 5, 6, 7}));
  EXPECT_EQ(sink.Of(6), UnixRecord(1, 0, 0, S_IFCHR | 0640, DeviceTail(240, 7)));

  MemorySource source(sink.streams);
  ASSERT_EQ(Chain(Restore("c", source)), "success");
  const struct stat st = Lstat(Dst("c"));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(major(st.st_rdev), 240u);
  EXPECT_EQ(minor(st.st_rdev), 7u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(BackupChild, DeviceRecordLength) {
  struct Case {
    std::uint32_t type;
    Bytes tail;
    const char* chain;
    mode_t made;
    std::uint32_t minorNumber;
  } const cases[] = {
      {1, {}, "0x4001A<-0x4000D", 0, 0},
      {1, DeviceTail(240, 9), "success", S_IFCHR, 9},
      {2, DeviceTail(240, 10), "success", S_IFBLK, 10},
  };
  for (const Case& c : cases) {
    MemorySource source;
    source.Add(6, UnixRecord(c.type, 0, 0, 0600, c.tail));
    const std::string name = "d" + std::to_string(&c - cases);
    EXPECT_EQ(Chain(Restore(name, source)), c.chain) << name;
    const struct stat st = Lstat(Dst(name));
    EXPECT_EQ(st.st_mode & S_IFMT, c.made) << name;
    if (c.made != 0) {
      EXPECT_EQ(st.st_rdev, makedev(240, c.minorNumber)) << name;
    }
  }
}

// The owner is set before the mode, so a set-user-id bit survives the change of owner.
TEST_F(BackupChild, OwnerAndSetuidRoundTrip) {
  test_support::WriteFileText(Src("s"), "#!/bin/sh\n");
  ASSERT_EQ(chown(Src("s").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Src("s").c_str(), 04755), 0);
  ASSERT_EQ(symlink("s", Src("l").c_str()), 0);
  ASSERT_EQ(lchown(Src("l").c_str(), 65534, 65534), 0);
  MemorySink file;
  MemorySink link;
  ASSERT_EQ(Chain(Backup("s", file)), "success");
  ASSERT_EQ(Chain(Backup("l", link)), "success");

  MemorySource fileSource(file.streams);
  MemorySource linkSource(link.streams);
  ASSERT_EQ(Chain(Restore("s", fileSource)), "success");
  test_support::WriteFileText(Dst("t"), "target");
  MemorySource linkToT;
  linkToT.Add(6, UnixRecord(5, 65534, 65534, 0777, LinkTail(u"t")));
  ASSERT_EQ(Chain(Restore("l", linkToT)), "success");

  const struct stat st = Lstat(Dst("s"));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04755u);
  const struct stat l = Lstat(Dst("l"));
  EXPECT_TRUE(S_ISLNK(l.st_mode));
  EXPECT_EQ(l.st_uid, 65534u);
  EXPECT_EQ(Lstat(Dst("t")).st_uid, 0u);
}

TEST_F(BackupChild, PrivilegedAttributesRoundTrip) {
  test_support::WriteFileText(Src("x"), "x");
  for (const char* name : {"trusted.mvtest", "security.mvtest"}) {
    if (lsetxattr(Src("x").c_str(), name, "v1", 2, 0) != 0) {
      GTEST_SKIP() << "cannot set " << name << " here: " << std::strerror(errno);
    }
  }
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("x", sink)), "success");
  MemorySource source(sink.streams);
  ASSERT_EQ(Chain(Restore("x", source)), "success");
  for (const char* name : {"trusted.mvtest", "security.mvtest"}) {
    bool present = false;
    EXPECT_EQ(GetXattrText(Dst("x"), name, present), "v1") << name;
    EXPECT_TRUE(present) << name;
  }
}

// A second name of root's file outside the restore directory: the restore replaces that
// name and never gives the file outside the stream's contents, owner or mode.
TEST_F(BackupChild, AHardLinkAtTheNameLeavesTheFileOutsideAlone) {
  const std::string outside = temp_.File("outside");
  for (const bool finishes : {true, false}) {
    SCOPED_TRACE(finishes ? "finishes" : "fails");
    test_support::WriteFileText(outside, "root's own\n");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    ASSERT_EQ(link(outside.c_str(), Dst("e").c_str()), 0);
    EntryState before = StateOf(outside);
    MemorySource source;
    source.Add(4, Text("restored\n"));
    source.Add(6, finishes ? UnixRecord(0, 4242, 4242, 04755) : Bytes(12, 0));
    EXPECT_EQ(Chain(Restore("e", source)), finishes ? "success" : "0x4001A<-0x40002");
    if (finishes) before.links = 1;  // the name is the restored file's now
    EXPECT_EQ(StateOf(outside), before);
    const EntryState atName = StateOf(Dst("e"));
    EXPECT_EQ(atName.inode == before.inode, !finishes);
    if (finishes) {
      EXPECT_EQ(atName.mode, S_IFREG | 04755);
      EXPECT_EQ(atName.uid, 4242u);
      EXPECT_EQ(atName.contents, "restored\n");
    }
    ASSERT_EQ(unlink(Dst("e").c_str()), 0);
    ASSERT_EQ(unlink(outside.c_str()), 0);
  }
}

void RunChild(const std::string& test) { RunSandboxChild("BackupChild." + test); }

TEST(BackupSandbox, DeviceRoundTrip) { RunChild("DeviceRoundTrip"); }
TEST(BackupSandbox, DeviceRecordLength) { RunChild("DeviceRecordLength"); }
TEST(BackupSandbox, OwnerAndSetuidRoundTrip) { RunChild("OwnerAndSetuidRoundTrip"); }
TEST(BackupSandbox, PrivilegedAttributesRoundTrip) { RunChild("PrivilegedAttributesRoundTrip"); }
TEST(BackupSandbox, AHardLinkAtTheNameLeavesTheFileOutsideAlone) {
  RunChild("AHardLinkAtTheNameLeavesTheFileOutsideAlone");
}

}  // namespace
}  // namespace backup_test
