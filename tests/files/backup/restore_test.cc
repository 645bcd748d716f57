// Restores from hand-made streams into a POSIX directory: sparse contents of a Windows
// stream sequence, the Unix record by type and length, cancellation and other failures
// (the partial entry goes, a directory stays), and the owner and mode question.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "backup_fixture.h"
#include "core/text/utf.h"
#include "files/backup/restore_processor.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "support/assert_recorder.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

TEST_F(BackupTest, SparseBlocksLeaveHoles) {
  MemorySource source;
  // WindowsStream takes an id, the size its header claims, a name and the data; SparseBlock takes
  // the position in the file and the data to put there.
  source.Add(
      2, Concat({WindowsStream(1, 10, {}, Text("0123456789")), SparseBlock(100, Text("abcde"))}));
  ASSERT_EQ(Chain(Restore("s", source)), "success");
  const std::string text = test_support::ReadFileText(Dst("s"));
  // The last block decides the size: position 100 plus 5 bytes is 105. Bytes 10 to 99 are in no
  // block and must read as 90 zeros.
  ASSERT_EQ(text.size(), 105u);
  EXPECT_EQ(text.substr(0, 10), "0123456789");
  EXPECT_EQ(text.substr(10, 90), std::string(90, '\0'));
  EXPECT_EQ(text.substr(100), "abcde");
}

// A hole far enough out to be a hole of the file system: those bytes were never written.
TEST_F(BackupTest, SparseBlocksStaySparseOnDisk) {
  // 8 MiB, far more than one block of the file system, so a restore that filled the gap with zeros
  // would show in the allocated space.
  constexpr std::uint64_t kFar = 8 << 20;
  MemorySource source;
  source.Add(2, Concat({WindowsStream(1, 10, {}, Text("0123456789")), SparseBlock(kFar, Text("x")),
                        SparseBlock(2 * kFar, {})}));
  ASSERT_EQ(Chain(Restore("s", source)), "success");
  const struct stat st = Lstat(Dst("s"));
  // The trailing block carries only its offset: one zero byte just before it gives the size.
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), 2 * kFar);
  // st_blocks counts units of 512 bytes. The file is 16 MiB long but may occupy less than 2 MiB,
  // which rules out zeros written over either gap.
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, kFar / 4);
  const int fd = open(Dst("s").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The ten leading bytes fit in the first 4096, so the first hole starts there at the latest. The
  // next data after it is the block holding the byte at kFar; one block of slack is allowed.
  const off_t hole = lseek(fd, 0, SEEK_HOLE);
  const off_t data = lseek(fd, 4096, SEEK_DATA);
  close(fd);
  EXPECT_LE(hole, 4096);
  EXPECT_GE(static_cast<std::uint64_t>(data), kFar - 4096);
}

TEST_F(BackupTest, WindowsSequenceCases) {
  struct Case {
    const char* what;
    // The claimed size need not match the bytes given: 100 claimed with 3 present is data cut
    // short. Only the unnamed stream of id 1 and the sparse blocks (id 9) end up in the file, so
    // the first case leaves "hi" and drops "abc" and "z".
    Bytes stream2;
    // A sequence that contradicts itself in order, size or position gives 0x4000D; one that merely
    // ends too soon gives 0x40002. In the overflow case the position alone fits a signed 64-bit
    // offset, but 0x7FFFFFFFFFFFFFF0 plus 20 bytes does not.
    const char* chain;
    // Built with an explicit length where it holds zeros: "hi" and a trailing position of 6 make
    // six bytes, and a plain literal would stop after two.
    std::string contents;  // when it succeeds
  } const cases[] = {
      {"other streams are skipped",
       Concat({WindowsStream(4, 3, Text("nm"), Text("abc")), WindowsStream(1, 2, {}, Text("hi")),
               WindowsStream(1, 1, Text("n"), Text("z"))}),
       "success", "hi"},
      {"trailing sparse offset", Concat({WindowsStream(1, 2, {}, Text("hi")), SparseBlock(6, {})}),
       "success", std::string("hi\0\0\0\0", 6)},
      {"blocks out of order",
       Concat({WindowsStream(1, 2, {}, Text("hi")), SparseBlock(100, Text("a")),
               SparseBlock(50, Text("b"))}),
       "0x4001A<-0x4000D", ""},
      {"data after a sparse block",
       Concat({SparseBlock(10, Text("a")), WindowsStream(1, 1, {}, Text("b"))}), "0x4001A<-0x4000D",
       ""},
      {"sparse block shorter than its offset", WindowsStream(9, 4, {}, Text("abcd")),
       "0x4001A<-0x4000D", ""},
      {"offset plus size overflows",
       SparseBlock(0x7FFFFFFFFFFFFFF0ull, Text("0123456789abcdefghij")), "0x4001A<-0x4000D", ""},
      {"offset above the largest position", SparseBlock(0xFFFFFFFFFFFFFFF0ull, Text("a")),
       "0x4001A<-0x4000D", ""},
      {"negative size", WindowsStream(1, -5, {}, {}), "0x4001A<-0x4000D", ""},
      {"header cut short", Zeros(7), "0x4001A<-0x40002", ""},
      {"data cut short", WindowsStream(1, 100, {}, Text("abc")), "0x4001A<-0x40002", ""},
      {"skipped stream cut short", WindowsStream(4, 1 << 30, {}, Text("abc")), "0x4001A<-0x40002",
       ""},
  };
  for (const Case& c : cases) {
    MemorySource source;
    source.Add(2, c.stream2);
    // The index comes from the address of c, so the loop variable must stay a reference into the
    // array. Each case gets a name of its own and can't meet the file of an earlier one.
    const std::string name = "w" + std::to_string(&c - cases);
    EXPECT_EQ(Chain(Restore(name, source)), c.chain) << c.what;
    if (std::string(c.chain) == "success") {
      EXPECT_EQ(test_support::ReadFileText(Dst(name)), c.contents) << c.what;
    } else {
      EXPECT_FALSE(Exists(Dst(name))) << c.what << ": the partial file is removed";
    }
  }
}

// What the Unix record (stream 6) alone creates, by type and record length.
TEST_F(BackupTest, UnixRecordByTypeAndLength) {
  struct Case {
    const char* what;
    // Without a tail the record is 20 bytes. That is enough for a fifo or a socket, but a link
    // also needs its target and a device more than one further word. A last argument, where given,
    // is the length the record claims, whatever bytes follow.
    Bytes record;
    // A claimed length of 0xFFFFFFFF gives 0x4000D and not 0x40002, although the stream ends long
    // before it: the length is judged before the missing bytes are noticed. A plausible 40 with
    // fewer bytes behind it is reported as cut short.
    const char* chain;
    mode_t type;  // S_IF* of what is left, 0 for nothing
  } const cases[] = {
      {"link of 20 bytes", UnixRecord(5, getuid(), getgid(), 0777), "0x4001A<-0x4000D", 0},
      {"fifo of 20 bytes", UnixRecord(3, getuid(), getgid(), 0640), "success", S_IFIFO},
      {"socket", UnixRecord(4, getuid(), getgid(), 0600), "success", S_IFSOCK},
      {"character device of 20 bytes", UnixRecord(1, getuid(), getgid(), 0600), "0x4001A<-0x4000D",
       0},
      {"block device of 24 bytes", UnixRecord(2, getuid(), getgid(), 0600, Word(8)),
       "0x4001A<-0x4000D", 0},
      {"regular file", UnixRecord(0, getuid(), getgid(), 0600), "success", S_IFREG},
      {"regular file (6)", UnixRecord(6, getuid(), getgid(), 0600), "success", S_IFREG},
      {"directory", UnixRecord(128, getuid(), getgid(), 0700), "success", S_IFDIR},
      {"link", UnixRecord(5, getuid(), getgid(), 0777, LinkTail(u"there")), "success", S_IFLNK},
      {"link target without its zero",
       UnixRecord(5, getuid(), getgid(), 0777, LinkTail(u"there", false)), "0x4001A<-0x4000D", 0},
      {"record longer than any link", UnixRecord(5, 0, 0, 0, {}, 24 + 2 * 65535 + 2),
       "0x4001A<-0x4000D", 0},
      {"record length all ones", UnixRecord(0, 0, 0, 0, {}, 0xFFFFFFFF), "0x4001A<-0x4000D", 0},
      {"record cut short", UnixRecord(5, 0, 0, 0, LinkTail(u"abc"), 40), "0x4001A<-0x40002", 0},
      {"header cut short", Zeros(12), "0x4001A<-0x40002", 0},
  };
  for (const Case& c : cases) {
    MemorySource source;
    source.Add(6, c.record);
    const std::string name = "u" + std::to_string(&c - cases);
    EXPECT_EQ(Chain(Restore(name, source)), c.chain) << c.what;
    // For a name that does not exist Lstat has to give a mode of 0, so this one comparison covers
    // both what was created and what must be absent.
    EXPECT_EQ(Lstat(Dst(name)).st_mode & S_IFMT, c.type) << c.what;
  }
  // The names from here on are case indexes: u8 is the good link, u1 the fifo, u7 the directory. A
  // case inserted before them shifts the numbers. readlink writes no terminating zero; the cleared
  // array and the byte held back supply it.
  char target[16] = {};
  EXPECT_EQ(readlink(Dst("u8").c_str(), target, sizeof target - 1), 5);
  EXPECT_STREQ(target, "there");
  EXPECT_EQ(Lstat(Dst("u1")).st_mode & 07777, 0640u);
  EXPECT_EQ(Lstat(Dst("u7")).st_mode & 07777, 0700u);
}

TEST_F(BackupTest, UnknownTypeIsACheckAndARegularFile) {
  // The recorder has to exist before the restore runs, so that the failed check is counted. What
  // goes to stderr meanwhile is captured and dropped.
  test_support::AssertRecorder recorder;
  testing::internal::CaptureStderr();
  MemorySource source;
  // 77 is none of the types in the table above. The restore still succeeds and falls back to a
  // regular file, so the check is the only sign of it.
  source.Add(6, UnixRecord(77, getuid(), getgid(), 0600));
  const Common::Error e = Restore("q", source);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Chain(e), "success");
  EXPECT_TRUE(S_ISREG(Lstat(Dst("q")).st_mode));
  EXPECT_EQ(recorder.Count("What type is it? You shall create this item."), 1);
}

TEST_F(BackupTest, CancelDuringContentsLeavesNoFile) {
  MemorySource source;
  // The Unix record comes first, so the entry has already been started when the contents are
  // cancelled and there is something to clean up.
  source.Add(6, UnixRecord(0, getuid(), getgid(), 0600)).Add(4, Bytes(50000, 'x'));
  TestCallback callback;
  callback.cancelAfterReports = 1;
  const Common::Error e = Restore("c", source, 0, &callback);
  EXPECT_EQ(Chain(e), "0x4001A<-0x4000F");
  EXPECT_EQ(e.Message(), u"Error occurred while recovering.");
  EXPECT_EQ(e.Reason().Message(), u"Canceled.");
  // One report of 16384 out of 50000 bytes: the copy stopped at the first report after which the
  // callback said cancel, and did not run on to the end of the chunk.
  EXPECT_EQ(callback.progress, (std::vector<std::uint64_t>{16384}));
  EXPECT_FALSE(Exists(Dst("c")));
}

TEST_F(BackupTest, CancelBeforeTheFirstChunkCreatesNothing) {
  MemorySource source;
  source.Add(4, Text("abc"));
  TestCallback callback;
  callback.cancelAfterQueries = 0;
  EXPECT_EQ(Chain(Restore("c", source, 0, &callback)), "0x4001A<-0x4000F");
  // Cancellation is asked about before the source is asked for data. Nothing was handed out, and
  // the empty listing below also rules out an entry under a temporary name.
  EXPECT_EQ(source.handedOut, 0);
  EXPECT_EQ(Names(dst_), std::vector<std::string>{});
}

// The directory of stream 1 is made at once; the file record then contradicts it.
TEST_F(BackupTest, AFailedDirectoryStays) {
  MemorySource source;
  source.Add(1, Word(0x10)).Add(6, UnixRecord(0, getuid(), getgid(), 0600));
  EXPECT_EQ(Chain(Restore("d", source)), "0x4001A<-0x4000D");
  EXPECT_TRUE(S_ISDIR(Lstat(Dst("d")).st_mode));
}

// Only a directory at the name is the directory a stream restores: a file there keeps its
// contents and its mode, and the restore fails.
TEST_F(BackupTest, ADirectoryIsNotTakenForAFileAtItsName) {
  test_support::WriteFileText(Dst("f"), "kept");
  ASSERT_EQ(chmod(Dst("f").c_str(), 0640), 0);
  MemorySource source;
  // The mode 0777 differs from the file's 0640, so a mode applied to the wrong kind of entry would
  // be seen below.
  source.Add(6, UnixRecord(128, getuid(), getgid(), 0777));
  EXPECT_EQ(Chain(Restore("f", source)), "0x4001A<-0x40013");
  EXPECT_EQ(test_support::ReadFileText(Dst("f")), "kept");
  EXPECT_EQ(Lstat(Dst("f")).st_mode & 07777, 0640u);
  // A directory that is there already is the one restored.
  ASSERT_EQ(mkdir(Dst("d").c_str(), 0700), 0);
  MemorySource again;
  // 0750 against the 0700 of the mkdir: success alone would not show that the stream's mode
  // reaches a directory that was there before.
  again.Add(6, UnixRecord(128, getuid(), getgid(), 0750));
  EXPECT_EQ(Chain(Restore("d", again)), "success");
  EXPECT_EQ(Lstat(Dst("d")).st_mode & 07777, 0750u);
}

TEST_F(BackupTest, OtherTypeAfterCreationIsCorrupted) {
  // In each case the first chunk settles the type of the entry and the second asks for another
  // one. What the first chunk started must be gone afterwards, unlike a directory, which stays.
  struct Case {
    const char* what;
    std::uint32_t first;
    Bytes firstBytes;
    std::uint32_t second;
    Bytes secondBytes;
  } const cases[] = {
      {"contents after a fifo", 6, UnixRecord(3, getuid(), getgid(), 0600), 4, Text("abc")},
      {"a link after contents", 4, Text("abc"), 6,
       UnixRecord(5, getuid(), getgid(), 0777, LinkTail(u"x"))},
      {"a directory after contents", 4, Text("abc"), 1, Word(0x10)},
  };
  for (const Case& c : cases) {
    MemorySource source;
    source.Add(c.first, c.firstBytes).Add(c.second, c.secondBytes);
    const std::string name = "o" + std::to_string(&c - cases);
    EXPECT_EQ(Chain(Restore(name, source)), "0x4001A<-0x4000D") << c.what;
    EXPECT_FALSE(Exists(Dst(name))) << c.what;
  }
}

TEST_F(BackupTest, StreamsThatCreateNothingStillLeaveAnEmptyFile) {
  MemorySource source;
  // None of these chunks carries contents or a type. The restore still has to produce a file, and
  // the time from stream 5 must reach it.
  source.Add(5, Times(1600000000000, 0)).Add(8, Word(1)).Add(9, Text("ignored")).Add(10, Word(0));
  ASSERT_EQ(Chain(Restore("e", source)), "success");
  const struct stat st = Lstat(Dst("e"));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(MtimeMs(Dst("e")), 1600000000000);
  // No mode came: the directory's default one.
  const mode_t mask = umask(022);
  // The mask can be read only by setting one, so the old value is put back at once. With a mask of
  // 022 the expected mode is 0644, with 077 it is 0600.
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
}

TEST_F(BackupTest, ReservedStreamIsRefusedBeforeTheEntryExists) {
  MemorySource first;
  first.Add(3, Text("?"));
  EXPECT_EQ(Chain(Restore("r", first)), "0x4001A<-0x4000E");
  EXPECT_FALSE(Exists(Dst("r")));
  // The same chunk after the contents is passed over: the restore succeeds and "abc" is intact.
  // Only its place in the stream differs from the case above.
  MemorySource later;
  later.Add(4, Text("abc")).Add(3, Text("?"));
  EXPECT_EQ(Chain(Restore("r", later)), "success");
  EXPECT_EQ(test_support::ReadFileText(Dst("r")), "abc");
}

TEST_F(BackupTest, AFailingSourceFailsTheRestore) {
  MemorySource source;
  source.Add(4, Text("abc")).Add(6, UnixRecord(0, getuid(), getgid(), 0600));
  // Chunks count from 0, so the contents are delivered and the failure comes when the Unix record
  // is due. The bytes already written must not survive as a file.
  source.failAt = 1;
  EXPECT_EQ(Chain(Restore("f", source)), "0x4001A<-0x40001");
  EXPECT_FALSE(Exists(Dst("f")));
}

TEST_F(BackupTest, ARestoreWithoutASource) {
  std::unique_ptr<rio_dir> dir = OpenDirAt(dst_);
  // The request is built by hand because the fixture's Restore takes a source. With only the name
  // set, the directory reports the same chain as for a source that fails.
  DirRestoreRequest request;
  request.name = u"x";
  dir->IOCTL(&request);
  EXPECT_EQ(Chain(dir->TakeLastError()), "0x4001A<-0x40001");
  EXPECT_FALSE(Exists(Dst("x")));
}

TEST_F(BackupTest, ExistingRegularFileIsTruncated) {
  // The old file is longer than the new contents, so anything left of its 1000 bytes would follow
  // "new".
  test_support::WriteFileText(Dst("t"), std::string(1000, 'o'));
  MemorySource source;
  source.Add(4, Text("new"));
  ASSERT_EQ(Chain(Restore("t", source)), "success");
  EXPECT_EQ(test_support::ReadFileText(Dst("t")), "new");
}

TEST_F(BackupTest, FailedOwnerAsksTheCallback) {
  // Answer 0 gives up and removes the file, answer 2 accepts the wrong owner and keeps it.
  struct Case {
    int answer;
    const char* chain;
    bool kept;
  } const cases[] = {{0, "0x4001A<-0x40014", false}, {2, "success", true}};
  for (const Case& c : cases) {
    OwnerRefusingDir dir(dst_);
    MemorySource source;
    source.Add(4, Text("abc")).Add(6, UnixRecord(0, 4242, 4242, 0600)).Add(10, Word(0));
    TestCallback callback;
    callback.securityAnswer = c.answer;
    EXPECT_EQ(Chain(Restore("s", source, 0, &callback, &dir)), c.chain) << c.answer;
    // The question carries an outer error and its reason. On answer 0 that reason, 0x40014, turns
    // up again under the 0x4001A of the whole restore.
    EXPECT_EQ(callback.questionCodes, (std::vector<std::uint32_t>{0x40023, 0x40014})) << c.answer;
    ASSERT_EQ(callback.questionPaths.size(), 1u);
    // The user is asked about the final name, not about a temporary one the contents may be under
    // at that moment. The assertion above also guards the index.
    EXPECT_EQ(Common::ConvertToUtf8(callback.questionPaths[0]), dst_ + "/s");
    EXPECT_EQ(Exists(Dst("s")), c.kept) << c.answer;
  }
}

TEST_F(BackupTest, FailedOwnerWithoutCallbackCarriesOn) {
  OwnerRefusingDir dir(dst_);
  MemorySource source;
  source.Add(4, Text("abc")).Add(6, UnixRecord(0, 4242, 4242, 0600));
  // With nobody to ask, a refused owner counts as answer 2: the contents are kept and no error is
  // returned.
  EXPECT_EQ(Chain(Restore("s", source, 0, nullptr, &dir)), "success");
  EXPECT_EQ(test_support::ReadFileText(Dst("s")), "abc");
}

TEST_F(BackupTest, AnUnexpectedAnswerIsACheck) {
  test_support::AssertRecorder recorder;
  testing::internal::CaptureStderr();
  OwnerRefusingDir dir(dst_);
  MemorySource source;
  source.Add(4, Text("abc")).Add(6, UnixRecord(0, 4242, 4242, 0600));
  TestCallback callback;
  // 1 is neither of the two answers tested above. It fails a check and then counts as a refusal,
  // so the owner error ends the restore.
  callback.securityAnswer = 1;
  const Common::Error e = Restore("s", source, 0, &callback, &dir);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Chain(e), "0x4001A<-0x40014");
  EXPECT_EQ(recorder.Count("Assertion failed: false,"), 1);
}

// A directory kind whose Create answers a file exactly when it succeeded is what the
// restore relies on; one that breaks it is a failed check and the restore fails.
class BrokenCreateDir : public posix_dir {
 public:
  BrokenCreateDir(std::string path, bool fileWithError)
      : posix_dir(std::move(path)), fileWithError_(fileWithError) {}
  rio_file* Create(const char16_t* name, bool manualLock, const AccessRights* rights) override {
    // First way to break the rule: no file and no error either. Clearing the last error keeps an
    // older one from passing as the cause.
    if (!fileWithError_) {
      ClearLastError();
      return nullptr;
    }
    // Second way: the file is really created and handed out, yet an error stands beside it. The
    // error is set after the base call so that the base call cannot replace it.
    rio_file* file = posix_dir::Create(name, manualLock, rights);
    SetLastError(MakeFileError(FileError::kWrite, MV_ERROR_SITE("Create")));
    return file;
  }

 private:
  bool fileWithError_;
};

TEST_F(BackupTest, CreateMustAnswerAFileExactlyOnSuccess) {
  struct Case {
    bool fileWithError;
    // DoRestore is called directly here, not through the directory's request, and the codes come
    // without the 0x4001A around them.
    const char* chain;
  } const cases[] = {{false, "0x4000A"}, {true, "0x40003"}};
  for (const Case& c : cases) {
    test_support::AssertRecorder recorder;
    testing::internal::CaptureStderr();
    // Declared outside the block because it is read after the block. There the processor is
    // destroyed before the directory it works on, and both are gone when the disk is looked at.
    Common::Error e;
    {
      BrokenCreateDir dir(dst_, c.fileWithError);
      RestoreHelpers::CommonRestoreChunkProcessor processor(dir, u"b");
      MemorySource source;
      source.Add(4, Text("abc"));
      BackupParameters parameters;
      parameters.source = &source;
      e = processor.DoRestore(parameters);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Chain(e), c.chain) << c.fileWithError;
    EXPECT_EQ(recorder.Count("(FileTarget != 0) == result"), 1) << c.fileWithError;
    // An empty file may remain, since one of the two variants really creates it; what must not
    // happen is that contents were written to it.
    EXPECT_FALSE(Exists(Dst("b")) && Lstat(Dst("b")).st_size != 0) << c.fileWithError;
  }
}

// The common processor over any directory kind: a plain restore without the POSIX streams.
TEST_F(BackupTest, CommonProcessorRestoresThroughTheDirectoryInterface) {
  std::unique_ptr<rio_dir> dir = OpenDirAt(dst_);
  MemorySource source;
  // The attribute chunk is there to show that this processor gets past a stream of the POSIX kind
  // without failing.
  source.Add(4, Text("plain")).Add(5, Times(1500000000000, 0)).Add(7, Xattr("user.no", "1"));
  BackupParameters parameters;
  parameters.source = &source;
  {
    RestoreHelpers::CommonRestoreChunkProcessor processor(*dir, u"c");
    EXPECT_EQ(Chain(processor.DoRestore(parameters)), "success");
  }
  EXPECT_EQ(test_support::ReadFileText(Dst("c")), "plain");
  EXPECT_EQ(MtimeMs(Dst("c")), 1500000000000);
}

// All ones is no mode: the entry keeps the one it was made with.
TEST_F(BackupTest, UnknownModeIsNotApplied) {
  MemorySource source;
  source.Add(4, Text("abc")).Add(6, UnixRecord(0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
  ASSERT_EQ(Chain(Restore("m", source)), "success");
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(Lstat(Dst("m")).st_mode & 07777, 0644u & ~mask);
  MemorySource fifo;
  // A fifo without a mode starts from 0600, where a regular file starts from 0644; the mask
  // applies to both.
  fifo.Add(6, UnixRecord(3, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
  ASSERT_EQ(Chain(Restore("p", fifo)), "success");
  EXPECT_EQ(Lstat(Dst("p")).st_mode & 07777, 0600u & ~mask);
}

// While its contents are written, a new file is its owner's only, under a name of its own:
// the mode comes last, and the name only once the restore finished.
TEST_F(BackupTest, ContentsAreWrittenIntoAPrivateFile) {
  struct Probe : TestCallback {
    std::string dir;
    std::vector<std::string> seen;
    mode_t others = 0;
    void ReportProgress(std::uint64_t count) override {
      // The base call keeps the normal recording and cancelling of the callback at work. The
      // directory is then inspected from inside the restore, while the contents are still being
      // copied.
      TestCallback::ReportProgress(count);
      seen = Names(dir);
      // Bits are collected over all reports, so one moment of access for group or others is enough
      // to fail. A file made with its final 0644 would leave 044 here.
      for (const std::string& name : seen) others |= Lstat(dir + "/" + name).st_mode & 077;
    }
  } probe;
  probe.dir = dst_;
  MemorySource source;
  source.Add(4, Text("secret")).Add(6, UnixRecord(0, getuid(), getgid(), 0644));
  ASSERT_EQ(Chain(Restore("p", source, 0, &probe)), "success");
  // A single entry under another name means the contents went to a temporary file; the last
  // listing shows that it became "p" and left nothing behind.
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_NE(probe.seen[0], "p");
  EXPECT_EQ(probe.others, 0u);
  EXPECT_EQ(Lstat(Dst("p")).st_mode & 07777, 0644u);
  EXPECT_EQ(Names(dst_), std::vector<std::string>{"p"});
}

}  // namespace
}  // namespace backup_test
