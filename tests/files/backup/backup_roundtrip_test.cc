// Entries backed up from one POSIX directory into the in-memory sink and restored from it
// into another: contents, times, mode, owner and attributes come back; a link keeps its
// target untouched; and the exact bytes of the streams written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "backup_fixture.h"
#include "core/text/utf.h"
#include "files/backup/common_backup.h"
#include "files/iface/file_errors.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

using Ids = std::vector<std::uint32_t>;

// Stream 8 comes only where the file system keeps inode flags that are not 0.
Ids WithoutFlags(Ids ids) {
  std::erase(ids, BackupStream::kInodeFlags);
  return ids;
}

// The period of 23 does not divide the 16384-byte block, so a block repeated or put in the wrong
// place changes the text: 16384 % 23 is 8, and the second block starts with 'i', not 'a'.
std::string Pattern(std::size_t size) {
  std::string text(size, 0);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

// The odd 123 milliseconds make a time cut to whole seconds fail the comparison.
constexpr std::int64_t kTime = 1600000000123;

TEST_F(BackupTest, RegularFileRoundTrip) {
  const std::string data = Pattern(40000);
  test_support::WriteFileText(Src("f"), data);
  // chmod ignores the umask, so the mode compared later is exact whatever umask the test runs
  // under.
  ASSERT_EQ(chmod(Src("f").c_str(), 0640), 0);
  SetMtimeMs(Src("f"), kTime);
  // The result is kept, not acted on at once, so that contents, times, mode and owner are still
  // checked where user attributes are missing.
  const bool xattrs = SetUserXattr(Src("f"), "user.a", "1") && SetUserXattr(Src("f"), "user.b", "");

  MemorySink sink;
  TestCallback progress;
  ASSERT_EQ(Chain(Backup("f", sink, 0, &progress)), "success");
  EXPECT_EQ(WithoutFlags(sink.Ids()), (Ids{1, 4, 5, 6, 7}));
  EXPECT_EQ(sink.Of(1), Word(0));
  EXPECT_EQ(sink.Of(4), Text(data));
  // Streams lie in the order they were opened, so index 1 is the contents, straight after stream
  // 1.
  EXPECT_EQ(sink.streams[1].blocks, 3);  // 16384 + 16384 + 7232
  EXPECT_EQ(progress.progress, (std::vector<std::uint64_t>{16384, 32768, 40000}));
  EXPECT_EQ(sink.Of(5), Times(kTime, 0));
  EXPECT_EQ(sink.Of(6), UnixRecord(0, getuid(), getgid(), S_IFREG | 0640));

  MemorySource source(sink.streams);
  TestCallback restoreProgress;
  ASSERT_EQ(Chain(Restore("f", source, 0, &restoreProgress)), "success");
  EXPECT_EQ(test_support::ReadFileText(Dst("f")), data);
  const struct stat st = Lstat(Dst("f"));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_gid, getgid());
  EXPECT_EQ(MtimeMs(Dst("f")), kTime);
  // A restore reports the size of each block, while the backup above reports the running total:
  // 7232 here against 40000 there for the last block.
  EXPECT_EQ(restoreProgress.progress, (std::vector<std::uint64_t>{16384, 16384, 7232}));
  if (!xattrs) GTEST_SKIP() << "the file system keeps no user attributes";
  bool present = false;
  EXPECT_EQ(GetXattrText(Dst("f"), "user.a", present), "1");
  EXPECT_TRUE(present);
  // The value is empty, as it would be for a lost attribute, so only `present` shows that it came
  // back.
  GetXattrText(Dst("f"), "user.b", present);
  EXPECT_TRUE(present);
}

TEST_F(BackupTest, AttributeStreamLayout) {
  test_support::WriteFileText(Src("f"), "x");
  if (!SetUserXattr(Src("f"), "user.k", "value")) GTEST_SKIP() << "no user attributes here";
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("f", sink)), "success");
  EXPECT_EQ(sink.Of(7), Xattr("user.k", "value"));
}

TEST_F(BackupTest, AnEntryWithoutAttributesHasAnEmptyAttributeStream) {
  test_support::WriteFileText(Src("f"), "x");
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("f", sink)), "success");
  // Of() returns no bytes for a missing stream too; without this check the next line would pass
  // when stream 7 was never opened.
  ASSERT_TRUE(sink.Has(7));
  EXPECT_TRUE(sink.Of(7).empty());
}

TEST_F(BackupTest, DirectoryRoundTrip) {
  ASSERT_EQ(mkdir(Src("d").c_str(), 0750), 0);
  // mkdir's mode is cut by the umask; this sets the exact bits that the restored directory is
  // compared with.
  ASSERT_EQ(chmod(Src("d").c_str(), 0750), 0);
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("d", sink)), "success");
  // A directory has no times stream.
  EXPECT_EQ(WithoutFlags(sink.Ids()), (Ids{1, 6, 7}));
  EXPECT_EQ(sink.Of(1), Word(0x10));

  MemorySource source(sink.streams);
  ASSERT_EQ(Chain(Restore("d", source)), "success");
  const struct stat st = Lstat(Dst("d"));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(BackupTest, FifoRoundTrip) {
  ASSERT_EQ(mkfifo(Src("p").c_str(), 0600), 0);
  ASSERT_EQ(chmod(Src("p").c_str(), 0620), 0);
  SetMtimeMs(Src("p"), kTime);
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("p", sink)), "success");
  EXPECT_EQ(sink.Ids(), (Ids{1, 5, 6, 7}));
  EXPECT_EQ(sink.Of(6), UnixRecord(3, getuid(), getgid(), S_IFIFO | 0620));

  MemorySource source(sink.streams);
  ASSERT_EQ(Chain(Restore("p", source)), "success");
  const struct stat st = Lstat(Dst("p"));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0620u);
  EXPECT_EQ(MtimeMs(Dst("p")), kTime);
}

// Owner, mode and times of a link must never reach the file it points to.
TEST_F(BackupTest, SymbolicLinkRoundTripLeavesItsTargetAlone) {
  // The link dangles in the source directory. Its target exists only in the restore directory,
  // where a restore that followed the link would find a real file to change.
  ASSERT_EQ(symlink("target.txt", Src("l").c_str()), 0);
  SetMtimeMs(Src("l"), kTime);
  test_support::WriteFileText(Dst("target.txt"), "keep");
  ASSERT_EQ(chmod(Dst("target.txt").c_str(), 0600), 0);
  // A time far from kTime, so that a link time landing on the target shows.
  SetMtimeMs(Dst("target.txt"), 1000);
  const struct stat before = Lstat(Dst("target.txt"));

  MemorySink sink;
  ASSERT_EQ(Chain(Backup("l", sink)), "success");
  EXPECT_EQ(sink.Ids(), (Ids{1, 5, 6, 7}));
  EXPECT_EQ(sink.Of(6), UnixRecord(5, getuid(), getgid(), S_IFLNK | 0777, LinkTail(u"target.txt")));
  // 20 bytes of fixed fields, 2 for the count, 2 for each of the 10 units and 2 for the closing
  // zero: 44 in all.
  EXPECT_EQ(sink.Of(6).size(), 24u + 2 * 10);

  MemorySource source(sink.streams);
  TestCallback asked;
  ASSERT_EQ(Chain(Restore("l", source, 0, &asked)), "success");
  // Setting the link's owner must succeed by itself, without asking the callback to decide on a
  // security error.
  EXPECT_TRUE(asked.questionCodes.empty());
  char text[64] = {};
  // readlink writes no terminating zero; the zeroed array and the byte held back supply it for the
  // string comparison.
  ASSERT_EQ(readlink(Dst("l").c_str(), text, sizeof text - 1), 10);
  EXPECT_STREQ(text, "target.txt");
  const struct stat after = Lstat(Dst("target.txt"));
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(MtimeMs(Dst("target.txt")), 1000);
  EXPECT_EQ(test_support::ReadFileText(Dst("target.txt")), "keep");
}

TEST_F(BackupTest, AttributesOnALinkAreIgnored) {
  test_support::WriteFileText(Dst("t"), "x");
  MemorySource source;
  // There is no stream 1 or 4 here: the Unix record alone is enough to make the link, and the
  // attribute comes after it.
  source.Add(6, UnixRecord(5, getuid(), getgid(), 0777, LinkTail(u"t")))
      .Add(7, Xattr("user.z", "1"));
  ASSERT_EQ(Chain(Restore("l", source)), "success");
  EXPECT_TRUE(S_ISLNK(Lstat(Dst("l")).st_mode));
  // With size 0 the call returns the length of the name list, so 0 means no attribute at all. The
  // link and its target are both checked, as the attribute could have landed on either.
  EXPECT_EQ(llistxattr(Dst("l").c_str(), nullptr, 0), 0);
  EXPECT_EQ(listxattr(Dst("t").c_str(), nullptr, 0), 0);
}

TEST_F(BackupTest, DataOnlyBackupOfADirectoryWritesNoChunk) {
  ASSERT_EQ(mkdir(Src("d").c_str(), 0755), 0);
  std::unique_ptr<rio_dir> dir = OpenDirAt(Src("d"));
  MemorySink sink;
  BackupParameters parameters;
  parameters.sink = &sink;
  parameters.flags = BackupFlags::kDataOnly;
  // Called directly, the common part runs without what the POSIX directory adds to a backup; the
  // second half goes through the directory and gets stream 7.
  ASSERT_EQ(Chain(CommonBackupFile(*dir, nullptr, parameters)), "success");
  EXPECT_TRUE(sink.streams.empty());

  // The POSIX entry still lists the extended attributes (none here).
  MemorySink posix;
  ASSERT_EQ(Chain(Backup("d", posix, BackupFlags::kDataOnly)), "success");
  EXPECT_EQ(WithoutFlags(posix.Ids()), (Ids{7}));
  EXPECT_TRUE(posix.Of(7).empty());
}

TEST_F(BackupTest, FlagsLeaveOutContentsOrMetadata) {
  test_support::WriteFileText(Src("f"), "abc");
  SetMtimeMs(Src("f"), kTime);
  MemorySink noContents;
  ASSERT_EQ(Chain(Backup("f", noContents, BackupFlags::kNoContents)), "success");
  EXPECT_EQ(WithoutFlags(noContents.Ids()), (Ids{1, 5, 6, 7}));
  MemorySink dataOnly;
  ASSERT_EQ(Chain(Backup("f", dataOnly, BackupFlags::kDataOnly)), "success");
  // Data only drops streams 1, 5 and 6 but keeps the attributes; leaving out the contents drops
  // stream 4 alone.
  EXPECT_EQ(WithoutFlags(dataOnly.Ids()), (Ids{4, 7}));
}

TEST_F(BackupTest, ZeroTimesAreNeitherWrittenNorApplied) {
  test_support::WriteFileText(Src("f"), "abc");
  SetMtimeMs(Src("f"), 0);
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("f", sink)), "success");
  EXPECT_FALSE(sink.Has(5));

  // Five seconds of slack cover the cut to whole seconds and a file clock slightly behind time().
  // An applied zero would give 1970, far below this bound.
  const std::int64_t before = static_cast<std::int64_t>(time(nullptr)) * 1000 - 5000;
  MemorySource source;
  source.Add(4, Text("abc")).Add(5, Times(0, 0));
  ASSERT_EQ(Chain(Restore("g", source)), "success");
  EXPECT_GT(MtimeMs(Dst("g")), before);
}

TEST_F(BackupTest, RestoreFlagIgnoresTimes) {
  MemorySource source;
  source.Add(4, Text("abc")).Add(5, Times(kTime, 0));
  ASSERT_EQ(Chain(Restore("g", source, BackupFlags::kRestoreNoTimes)), "success");
  EXPECT_NE(MtimeMs(Dst("g")), kTime);
}

TEST_F(BackupTest, DirectoryItselfIsBackedUp) {
  ASSERT_EQ(chmod(src_.c_str(), 0711), 0);
  MemorySink sink;
  ASSERT_EQ(Chain(Backup("", sink)), "success");
  EXPECT_EQ(WithoutFlags(sink.Ids()), (Ids{1, 6, 7}));
  // The empty name selects the directory itself, which is recorded as type 128.
  EXPECT_EQ(sink.Of(6), UnixRecord(128, getuid(), getgid(), S_IFDIR | 0711));
}

TEST_F(BackupTest, BackupFailuresNameTheEntry) {
  test_support::WriteFileText(Src("f"), std::string(40000, 'x'));
  // A refuseId of 0 and a count of -1 switch that failure off, so each row triggers just one.
  struct Case {
    const char* what;
    std::uint32_t refuseId;
    int failAfterBlocks;
    int cancelAfterReports;
    const char* chain;
  } const cases[] = {
      {"sink refuses the contents", 4, -1, -1, "0x40019<-0x40003"},
      {"writer fails on the second block", 0, 2, -1, "0x40019<-0x40004"},
      {"cancelled after one block", 0, -1, 1, "0x40019<-0x4000F"},
      {"sink refuses the attributes", 7, -1, -1, "0x40003"},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    // Blocks are counted over all streams. With failAfterBlocks 2, the word of stream 1 and the
    // first contents block pass, and the second contents block fails.
    sink.refuseId = c.refuseId;
    sink.failAfterBlocks = c.failAfterBlocks;
    TestCallback callback;
    callback.cancelAfterReports = c.cancelAfterReports;
    const Common::Error e = Backup("f", sink, 0, &callback);
    EXPECT_EQ(Chain(e), c.chain) << c.what;
    // The refused attribute stream comes back as the bare write error, without the backup error
    // around it, so that row has no name or path to compare.
    if (e.Code() == FileError::kBackup) {
      EXPECT_EQ(Common::String(e.FindWide("name")), u"f") << c.what;
      // The path is the directory with its closing slash; the entry's own name is kept apart from
      // it.
      EXPECT_EQ(Common::ConvertToUtf8(e.FindWide("path")), src_ + "/") << c.what;
    }
  }
}

TEST_F(BackupTest, BackupWithoutASink) {
  test_support::WriteFileText(Src("f"), "x");
  std::unique_ptr<rio_dir> dir = OpenDirAt(src_);
  // The request is sent as constructed, with no sink set. The failure is read from the directory's
  // last error, the same chain as for a sink that refuses the contents.
  DirBackupRequest request;
  dir->IOCTL(&request);
  EXPECT_EQ(Chain(dir->TakeLastError()), "0x40019<-0x40003");
}

}  // namespace
}  // namespace backup_test
