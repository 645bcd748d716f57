// POSIX files over the range-lock table: data operations in a temporary directory, the
// whole-file lock of an open, byte-range locks, the errno mapping and control requests.
#include "files/posix/posix_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "files/iface/file_errors.h"
#include "support/temp_dir.h"

namespace {

// Stands in for the directory that receives the open's error.
struct ErrorHolder : file_object {};

using FilePtr = std::unique_ptr<posix_file>;

// Opens files in a temporary directory, with holder_ receiving the error when an open fails. An
// open file keeps its own errors, so tests look at holder_ after Open and at the file after any
// other operation.
class PosixFileTest : public ::testing::Test {
 protected:
  // Returns null on failure. By default the open locks the whole file, and manualLock leaves
  // locking to the explicit range calls.
  FilePtr Open(const std::string& path, int flags, bool manualLock = false) {
    return FilePtr(OpenPosixFile(holder_, path.c_str(), flags, manualLock, 0644));
  }
  // Moves the file position and reads at most 4096 bytes, which is enough for the short contents
  // used here.
  static std::string ReadAll(posix_file& f) {
    f.Seek(0);
    std::string s(4096, '\0');
    std::uint64_t done = 0;
    f.Read(s.data(), s.size(), done);
    s.resize(done);
    return s;
  }

  test_support::TempDir dir_;
  ErrorHolder holder_;
};

// A child process that holds a real lock on `path` until the object goes.
class ForeignLock {
 public:
  // A separate process is needed because fcntl locks belong to a process and do not conflict with
  // its own. One pipe reports that the lock is held, and the other keeps the child waiting until
  // the parent closes its end.
  ForeignLock(const std::string& path, short type) {
    int ready[2], release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child must drop its copy of this write end. Otherwise its read below would never see
      // the end of the pipe and the child would never exit.
      close(release[1]);
      const int fd = open(path.c_str(), O_RDWR);
      // Zeroed start and length mean the whole file, however far it grows. F_SETLK does not wait,
      // so a conflict is reported as 'n' instead of hanging.
      struct flock fl {};
      fl.l_type = type;
      fl.l_whence = SEEK_SET;
      const char ok = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(release[0], &c, 1);
      // Leaves without running the exit handlers and buffered output inherited from the test
      // process. Exiting also drops the lock.
      _exit(0);
    }
    // With this copy closed, the read below ends even if the child dies before it reports.
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    // Blocks until the child has tried to lock, so the test body starts with the lock in place.
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    close(ready[0]);
    release_ = release[1];
  }
  // Closing the pipe lets the child exit. Waiting for it guarantees that the lock is gone before
  // the test goes on.
  ~ForeignLock() {
    close(release_);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(PosixFileErrorTest, ErrnoChoosesTheCode) {
  struct Case {
    int error;
    std::uint32_t requested;
    std::uint32_t code;
  };
  // The requested code is the fallback, as for EIO and EISDIR, and a more specific errno replaces
  // it. Lock requests keep kLockFailed for EACCES and EPERM, since fcntl may report a plain lock
  // conflict as EACCES.
  const Case cases[] = {
      {EPERM, FileError::kOpen, FileError::kAccessDenied},
      {EACCES, FileError::kOpen, FileError::kAccessDenied},
      {ETXTBSY, FileError::kWrite, FileError::kAccessDenied},
      {EACCES, FileError::kLockFailed, FileError::kLockFailed},
      {EPERM, FileError::kLockFailed, FileError::kLockFailed},
      {ENOENT, FileError::kOpen, FileError::kNotFound},
      {ENOMEM, FileError::kRead, FileError::kNoMemory},
      {EBUSY, FileError::kOpen, FileError::kNotReady},
      {ENODEV, FileError::kOpen, FileError::kNotReady},
      {ENOMEDIUM, FileError::kOpen, FileError::kNotReady},
      {EEXIST, FileError::kCreate, FileError::kExists},
      {ENOSPC, FileError::kWrite, FileError::kDiskFull},
      {EROFS, FileError::kWrite, FileError::kReadOnly},
      {EOPNOTSUPP, FileError::kWrite, FileError::kNotSupported},
      {EIO, FileError::kRead, FileError::kRead},
      {EAGAIN, FileError::kLockFailed, FileError::kLockFailed},
      {EISDIR, FileError::kOpen, FileError::kOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(PosixFileErrorCode(c.requested, c.error), c.code);
    // The error is built from the current errno, so it is set immediately before the call, after
    // checks that might change it.
    errno = c.error;
    Common::Error e = MakePosixFileError(c.requested, "/p", nullptr, MV_ERROR_SITE("Open"));
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Message(), FileErrorText(c.code));
    EXPECT_EQ(e.Reason().Code(), 0xFFF1u);
    EXPECT_EQ(e.Reason().FindNumber("code"), c.error);
  }
}

TEST(PosixFileErrorTest, PathParameters) {
  errno = EIO;
  // A site with a module adds "$module" after the path parameters. One path is stored as "path",
  // two as "path1" and "path2".
  const Common::ErrorSite site = MV_ERROR_SITE_IN("core/file/unix/posixsp", "Rename");
  EXPECT_STREQ(MakePosixFileError(FileError::kRename, nullptr, nullptr, site).Names(), "$module");
  errno = EIO;
  Common::Error one = MakePosixFileError(FileError::kRename, "/a", nullptr, site);
  EXPECT_STREQ(one.Names(), "path,$module");
  EXPECT_STREQ(one.FindNarrow("path"), "/a");
  errno = EIO;
  Common::Error two = MakePosixFileError(FileError::kRename, "/a", "/b", site);
  EXPECT_STREQ(two.Names(), "path1,path2,$module");
  EXPECT_STREQ(two.FindNarrow("path2"), "/b");
}

TEST_F(PosixFileTest, CreateWriteReadTruncateAndSize) {
  const std::string path = dir_.File("data");
  FilePtr f = Open(path, O_RDWR | O_CREAT | O_TRUNC);
  ASSERT_NE(f, nullptr) << holder_.LastError().Code();
  EXPECT_FALSE(holder_.Failed());

  EXPECT_EQ(WriteExact(*f, "hello world", 11), 11u);
  EXPECT_EQ(f->Size(), 11u);
  EXPECT_EQ(f->Seek(6), 6u);
  char word[5];
  EXPECT_EQ(ReadExact(*f, word, 5), 5u);
  EXPECT_EQ(std::string(word, 5), "world");

  f->Truncate(5);
  EXPECT_EQ(f->Size(), 5u);
  EXPECT_EQ(ReadAll(*f), "hello");
  // The size is now 5, so two bytes before the end is 3, and one step forward from there is 4.
  EXPECT_EQ(f->SeekEnd(-2), 3u);
  EXPECT_EQ(f->SeekCur(1), 4u);
  EXPECT_FALSE(f->Failed());
  // The file is open for writing with its whole-file lock, which would make the second Open below
  // fail.
  f.reset();

  EXPECT_EQ(test_support::ReadFileText(path), "hello");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

  // Create again truncates an existing file.
  f = Open(path, O_RDWR | O_CREAT | O_TRUNC);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 0u);
}

TEST_F(PosixFileTest, ShortReadsAtTheEndAreNotErrors) {
  const std::string path = dir_.File("ten");
  test_support::WriteFileText(path, "0123456789");
  FilePtr f = Open(path, O_RDONLY);
  ASSERT_NE(f, nullptr);
  char buf[100];
  std::uint64_t done = 0;
  f->Read(buf, sizeof buf, done);
  EXPECT_EQ(done, 10u);
  EXPECT_FALSE(f->Failed());
  f->Read(buf, sizeof buf, done);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(f->Failed());

  // Seeking beyond the end is allowed, and a read there returns nothing without an error.
  EXPECT_EQ(f->Seek(1000000), 1000000u);
  f->Read(buf, sizeof buf, done);
  EXPECT_EQ(done, 0u);
  f->Rewind();
  // Asks for 11 of 10 bytes. Read accepts a short count, but ReadExact stores an error for the
  // missing byte and still returns what it got.
  EXPECT_EQ(ReadExact(*f, buf, 11), 10u);
  EXPECT_EQ(f->LastError().Code(), FileError::kEndOfFile);
}

TEST_F(PosixFileTest, OpeningAMissingFileNamesThePath) {
  const std::string path = dir_.File("missing");
  EXPECT_EQ(Open(path, O_RDONLY), nullptr);
  const Common::Error& e = holder_.LastError();
  EXPECT_EQ(e.Code(), FileError::kNotFound);
  EXPECT_STREQ(e.FindNarrow("path"), path.c_str());
  EXPECT_EQ(e.Reason().FindNumber("code"), ENOENT);
}

TEST_F(PosixFileTest, AFailedFileRefusesDataOperationsUntilTheErrorIsTaken) {
  const std::string path = dir_.File("wo");
  test_support::WriteFileText(path, "abc");
  FilePtr f = Open(path, O_WRONLY);
  ASSERT_NE(f, nullptr);
  char buf[3];
  // Starts at a value other than 0, so the 0 checked after the refused write must have been stored
  // by a call.
  std::uint64_t done = 7;
  f->Read(buf, 3, done);  // EBADF on a write-only descriptor
  EXPECT_EQ(f->LastError().Code(), FileError::kRead);
  // The descriptor itself could take this write. It is refused only because the file still holds
  // the read's error.
  f->Write("xyz", 3, done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(test_support::ReadFileText(path), "abc");
  EXPECT_EQ(f->Seek(1), 1u);  // seeking is not refused
  // Taking the error clears it. The seek made meanwhile still counts, so "Z" replaces the second
  // byte and gives "aZc".
  f->TakeLastError();
  f->Write("Z", 1, done);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(test_support::ReadFileText(path), "aZc");
}

TEST_F(PosixFileTest, CreateOnAFileLockedByAnotherProcessKeepsItsContents) {
  struct Case {
    short foreign;
    int flags;
  };
  // Opening for writing needs an exclusive lock, so even a foreign read lock stops it. A read-only
  // open needs a shared lock and fails only against a write lock. Truncation has to wait for the
  // lock, or a refused open would already have emptied the file.
  const Case cases[] = {
      {F_WRLCK, O_RDWR | O_CREAT | O_TRUNC},
      {F_RDLCK, O_RDWR | O_CREAT | O_TRUNC},
      {F_RDLCK, O_WRONLY | O_TRUNC},
      {F_WRLCK, O_RDONLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string path = dir_.File("precious");
    test_support::WriteFileText(path, "keep me");
    ForeignLock lock(path, c.foreign);
    EXPECT_EQ(Open(path, c.flags), nullptr);
    const Common::Error& e = holder_.LastError();
    EXPECT_EQ(e.Code(), FileError::kAccessDenied);
    EXPECT_EQ(e.Reason().Code(), FileError::kLockFailed);
    EXPECT_EQ(e.Reason().Message(), u"Failed to lock the file.");
    // The locks are advisory, so this plain read works while the child still holds one.
    EXPECT_EQ(test_support::ReadFileText(path), "keep me");
  }
  // A shared foreign lock lets readers in.
  const std::string path = dir_.File("shared");
  test_support::WriteFileText(path, "x");
  ForeignLock lock(path, F_RDLCK);
  EXPECT_NE(Open(path, O_RDONLY), nullptr);
}

TEST_F(PosixFileTest, WholeFileLocksBetweenOpensOfThisProcess) {
  const std::string path = dir_.File("shared");
  test_support::WriteFileText(path, "abc");
  FilePtr r1 = Open(path, O_RDONLY);
  FilePtr r2 = Open(path, O_RDONLY);
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r2, nullptr);
  // The kernel sees no conflict between locks of one process, so this refusal must come from the
  // process's own lock table.
  EXPECT_EQ(Open(path, O_RDWR), nullptr);
  EXPECT_EQ(holder_.LastError().Code(), FileError::kAccessDenied);
  EXPECT_EQ(holder_.LastError().Reason().Code(), FileError::kLockFailed);
  r1.reset();
  r2.reset();
  FilePtr w = Open(path, O_RDWR);
  EXPECT_NE(w, nullptr);
  // The successful open has also cleared the error that the refused one left in the holder.
  EXPECT_FALSE(holder_.Failed());
  // The explicit lock operations do nothing on such a file.
  w->LockExclusive(0, 10, false);
  w->LockShared(0, 10, false);
  w->Unlock(0, 10);
  EXPECT_FALSE(w->Failed());
}

TEST_F(PosixFileTest, ByteRangeLocksOfManuallyLockedFiles) {
  const std::string path = dir_.File("ranges");
  test_support::WriteFileText(path, std::string(100, 'r'));
  // Manual locking takes no whole-file lock, which is why two writers can have the file open
  // together.
  FilePtr a = Open(path, O_RDWR, true);
  FilePtr b = Open(path, O_RDWR, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->LockExclusive(0, 10, false);
  EXPECT_FALSE(a->Failed());
  // The arguments are offset and length. Bytes 5 to 14 overlap the locked 0 to 9, while the next
  // request for 10 to 19 only touches them. With false as the last argument a conflict fails at
  // once.
  b->LockShared(5, 10, false);
  EXPECT_EQ(b->TakeLastError().Code(), FileError::kLockFailed);
  b->LockShared(10, 10, false);
  EXPECT_FALSE(b->Failed());
  a->Unlock(0, 10);
  EXPECT_FALSE(a->Failed());
  b->LockShared(5, 10, false);
  EXPECT_FALSE(b->Failed());
  a->Unlock(0, 10);  // no longer locked
  EXPECT_EQ(a->LastError().Code(), FileError::kLockFailed);
}

TEST_F(PosixFileTest, AFullDeviceGivesAShortCountAndWriteExactReportsIt) {
  const std::string path = dir_.File("limited");
  // The size limit applies to a whole process and a lowered hard limit cannot normally be raised
  // again, so a child takes it.
  const pid_t pid = fork();
  if (pid == 0) {
    ErrorHolder holder;
    std::unique_ptr<posix_file> f(
        OpenPosixFile(holder, path.c_str(), O_RDWR | O_CREAT | O_TRUNC, false, 0644));
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string block(200, 'd');
    std::uint64_t done = 0;
    f->Write(block.data(), block.size(), done);
    // 200 bytes meet a limit of 100, so half are written and the short count is not an error. The
    // exit status tells which step went wrong: 1 for this one, 2 for the next.
    if (done != 100 || f->Failed()) _exit(1);
    // Not one more byte fits, so WriteExact must report an error. The kernel may also send SIGXFSZ
    // here, whose default action ends the process; the parent checks for that separately.
    WriteExact(*f, block.data(), 10);
    _exit(f->LastError().Code() == FileError::kDiskFull ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PosixFileTest, ControlRequests) {
  const std::string path = dir_.File("ctl");
  test_support::WriteFileText(path, "abc");
  FilePtr f = Open(path, O_RDWR);
  ASSERT_NE(f, nullptr);

  SetTimesRequest times;
  // Milliseconds are split into whole seconds and nanoseconds, so the trailing 123 becomes
  // 123000000 ns.
  times.modificationTime = 1000000000123;
  times.accessTime = 999999999000;
  f->IOCTL(&times);
  EXPECT_FALSE(f->Failed());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123000000);
  EXPECT_EQ(st.st_atim.tv_sec, 999999999);

  AppendModeRequest append;
  f->IOCTL(&append);
  EXPECT_FALSE(f->Failed());
  // In append mode the position does not matter: the write goes to the end and gives "abcd", not
  // "dbc".
  f->Seek(0);
  WriteExact(*f, "d", 1);
  EXPECT_EQ(test_support::ReadFileText(path), "abcd");

  std::uint32_t unknown = FourCC("ZZZZ");
  f->IOCTL(&unknown);
  EXPECT_EQ(f->TakeLastError().Code(), FileError::kNotSupported);

  RawIoctlRequest raw;
  raw.request = 0x5401;  // TCGETS: not a terminal
  std::uint8_t termios_buf[128];
  raw.argument = termios_buf;
  f->IOCTL(&raw);
  // The outcome of a raw request is stored in the request itself, and the file's own error state
  // stays clear.
  EXPECT_NE(raw.result, 0);
  EXPECT_EQ(raw.error, ENOTTY);
  EXPECT_FALSE(f->Failed());
}

TEST_F(PosixFileTest, DeallocatingARangeKeepsTheSize) {
  const std::string path = dir_.File("holes");
  test_support::WriteFileText(path, std::string(1 << 20, 'h'));
  FilePtr f = Open(path, O_RDWR);
  ASSERT_NE(f, nullptr);
  DeallocateRequest hole;
  hole.offset = 0;
  // The first half of the 1 MiB file is released. Its bytes then read as zeros while the size
  // stays the same.
  hole.length = 1 << 19;
  f->IOCTL(&hole);
  // Not every file system can punch holes, so a refusal skips the test instead of failing it.
  if (f->LastError().Code() == FileError::kNotSupported) GTEST_SKIP() << "no hole punching here";
  ASSERT_FALSE(f->Failed());
  EXPECT_EQ(f->Size(), 1u << 20);
  char c = 0;
  EXPECT_EQ(ReadExact(*f, &c, 1), 1u);
  EXPECT_EQ(c, '\0');
}

}  // namespace
