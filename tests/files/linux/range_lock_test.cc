// The descriptor and range-lock table: share semantics between descriptors of this
// process, the real locks another process sees (probed from a forked child with F_GETLK),
// waiting, parked descriptors and closing.
#include "files/linux/range_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <list>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "files/linux/network_mount.h"
#include "files/linux/range_lock_objects.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Runs `probe` in a forked child and returns its one-int answer.
template <typename Probe>
int InChild(Probe probe) {
  // The answer travels through a pipe because an exit status carries only eight bits, while -1 and
  // errno values must arrive whole. -1000 means that the pipe, the fork or the child failed; none
  // of the probes here returns it.
  int ends[2];
  if (pipe(ends) != 0) return -1000;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    const int answer = probe();
    (void)!write(ends[1], &answer, sizeof answer);
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, so
    // test output waiting there is not printed twice.
    _exit(0);
  }
  // The parent must drop its own write end first. Otherwise a child that dies without writing
  // would leave the read waiting forever instead of meeting end of file.
  close(ends[1]);
  int answer = -1000;
  if (read(ends[0], &answer, sizeof answer) != sizeof answer) answer = -1000;
  close(ends[0]);
  // Besides reaping the child, this makes sure it is gone, and with it any lock the probe took,
  // before the next step of the test runs.
  waitpid(pid, nullptr, 0);
  return answer;
}

// The type of a lock another process holds over the range, F_UNLCK when it is free.
int ForeignLockType(const std::string& path, std::int64_t start, std::int64_t len) {
  // Record locks belong to a process, are not inherited through fork, and F_GETLK does not report
  // the caller's own. Only another process can therefore see them. Opening and closing the file in
  // this process instead would drop the very locks under test.
  return InChild([&] {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock fl {};
    // An exclusive request conflicts with shared and exclusive locks alike, so asking with it
    // reveals either. The kernel overwrites the struct with one blocking lock, or sets only the
    // type to F_UNLCK.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    // -1 is none of the three lock types, so a failed probe fails the expectation and cannot pass
    // for a free range.
    if (fd < 0 || fcntl(fd, F_GETLK, &fl) != 0) return -1;
    return static_cast<int>(fl.l_type);
  });
}

// Locks or unlocks [start, start + len), counted from the start of the file; a length of 0 reaches
// to the end. With the default command a conflict fails at once, with F_SETLKW the call waits.
// errno stays as the call left it, for the caller to check.
int Lock(int fd, short type, std::int64_t start, std::int64_t len, int cmd = F_SETLK) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return LinuxExRangeLock(fd, cmd, &fl);
}

// F_GETFD changes nothing and fails for a number that is not open. It says only that the number is
// in use, not which file it names.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Polls `done` for up to two seconds.
template <typename Pred>
bool Eventually(Pred done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look after the last sleep, so a condition that came true during it still counts.
  return done();
}

// Gives each test a fresh file, so no lock or parked descriptor of one test meets another.
// Descriptors from GetDescriptor go back through LinuxExClose: a plain close of any descriptor of
// the file would drop all record locks this process has on it.
class RangeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("locked");
    // 200 bytes are enough, since locks may lie beyond the end of the file, as some tests ask for.
    test_support::WriteFileText(path_, std::string(200, 'x'));
  }
  void TearDown() override {
    // A test that closes a kept descriptor itself has to clear opened_, or its number would be
    // closed a second time here.
    for (int fd : opened_) LinuxExClose(fd);
  }
  // The caller has to close the result. A failure is recorded but does not stop the test, so a
  // negative number may be returned.
  int Open(int flags = O_RDWR) {
    const int fd = GetDescriptor(path_.c_str(), flags, 0);
    EXPECT_GE(fd, 0) << strerror(errno);
    return fd;
  }
  // Opened for the whole test and closed by the fixture.
  int OpenKept(int flags = O_RDWR) {
    const int fd = Open(flags);
    opened_.push_back(fd);
    return fd;
  }

  test_support::TempDir dir_;
  std::string path_;
  std::vector<int> opened_;
};

// One request and its expected outcome. who picks one of the three descriptors opened for the
// scenario, so it must be 0 to 2.
struct Step {
  int who;  // descriptor index
  int cmd;
  short type;
  std::int64_t start;
  std::int64_t len;
  int rc;
  int err;  // checked when rc is -1
};

// The steps build on each other: a lock taken in one stays until a later step unlocks it or the
// scenario's descriptors are closed.
struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// Ranges are half-open and conflicts count between entries, whoever owns them. In the first
// scenario descriptor 0 holds [0, 100) and 1 holds [50, 150), both shared. An exclusive [120, 130)
// is refused to 0 because of 1's entry, and to 1 because of its own. In the second, [50, 60) hits
// the large [0, 100) although the smaller [10, 20) ends before it, while [100, 110) only touches
// the end and is granted. In the last, 10 + LLONG_MAX would overflow the offset, hence EINVAL.
const Scenario kScenarios[] = {
    {"overlapping shared locks, exclusive refused",
     {{0, F_SETLK, F_RDLCK, 0, 100, 0, 0},
      {1, F_SETLK, F_RDLCK, 50, 100, 0, 0},
      {0, F_SETLK, F_WRLCK, 120, 10, -1, EAGAIN},
      {1, F_SETLK, F_WRLCK, 120, 10, -1, EAGAIN}}},
    {"a large shared lock blocks an exclusive request inside it",
     {{0, F_SETLK, F_RDLCK, 0, 100, 0, 0},
      {1, F_SETLK, F_RDLCK, 10, 10, 0, 0},
      {2, F_SETLK, F_WRLCK, 50, 10, -1, EAGAIN},
      {2, F_SETLK, F_WRLCK, 100, 10, 0, 0}}},
    {"a descriptor cannot lock over its own exclusive lock",
     {{0, F_SETLK, F_WRLCK, 0, 10, 0, 0},
      {0, F_SETLK, F_WRLCK, 0, 10, -1, EAGAIN},
      {0, F_SETLK, F_RDLCK, 5, 10, -1, EAGAIN},
      {0, F_SETLK, F_UNLCK, 0, 10, 0, 0},
      {0, F_SETLK, F_WRLCK, 0, 10, 0, 0}}},
    {"its own shared lock blocks its exclusive request",
     {{0, F_SETLK, F_RDLCK, 0, 10, 0, 0}, {0, F_SETLK, F_WRLCK, 0, 10, -1, EAGAIN}}},
    {"an unlock must name the locked range exactly",
     {{0, F_SETLK, F_RDLCK, 0, 100, 0, 0},
      {0, F_SETLK, F_UNLCK, 0, 50, -1, EINVAL},
      {1, F_SETLK, F_UNLCK, 0, 100, -1, EINVAL},
      {1, F_SETLK, F_WRLCK, 0, 10, -1, EAGAIN},
      {0, F_SETLK, F_UNLCK, 0, 100, 0, 0},
      {1, F_SETLK, F_WRLCK, 0, 10, 0, 0}}},
    {"a shared lock taken twice needs two unlocks",
     {{0, F_SETLK, F_RDLCK, 0, 10, 0, 0},
      {0, F_SETLK, F_RDLCK, 0, 10, 0, 0},
      {0, F_SETLK, F_UNLCK, 0, 10, 0, 0},
      {1, F_SETLK, F_WRLCK, 0, 10, -1, EAGAIN},
      {0, F_SETLK, F_UNLCK, 0, 10, 0, 0},
      {1, F_SETLK, F_WRLCK, 0, 10, 0, 0}}},
    {"length 0 locks to the end",
     {{0, F_SETLK, F_WRLCK, 10, 0, 0, 0},
      {1, F_SETLK, F_RDLCK, 1000000, 1, -1, EAGAIN},
      {1, F_SETLK, F_RDLCK, 0, 10, 0, 0}}},
    {"requests the table does not serve",
     {{0, F_GETLK, F_WRLCK, 0, 10, -1, EOPNOTSUPP},
      {0, F_SETLK, F_WRLCK, -1, 10, -1, EINVAL},
      {0, F_SETLK, F_WRLCK, 0, -10, -1, EINVAL},
      {0, F_SETLK, F_WRLCK, LLONG_MAX, 0, -1, EINVAL},
      {0, F_SETLK, F_WRLCK, 10, LLONG_MAX, -1, EINVAL}}},
};

TEST_F(RangeLockTest, ShareSemanticsBetweenDescriptors) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    const int fds[3] = {Open(), Open(), Open()};
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Step& st = s.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      // Cleared so that an error left by an earlier step cannot satisfy the check below.
      errno = 0;
      EXPECT_EQ(Lock(fds[st.who], st.type, st.start, st.len, st.cmd), st.rc);
      if (st.rc == -1) {
        EXPECT_EQ(errno, st.err);
      }
    }
    // All scenarios use the same file, so the next one relies on these closes to release whatever
    // locks are left.
    for (int fd : fds) EXPECT_EQ(LinuxExClose(fd), 0);
  }
}

TEST_F(RangeLockTest, MalformedCallsAndForeignDescriptors) {
  const int fd = OpenKept();
  errno = 0;
  EXPECT_EQ(LinuxExRangeLock(fd, F_SETLK, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);

  // The type is valid and the range is zero, so the offset base is the one thing to refuse:
  // positions relative to the current offset are not served.
  struct flock cur {};
  cur.l_type = F_RDLCK;
  cur.l_whence = SEEK_CUR;
  EXPECT_EQ(LinuxExRangeLock(fd, F_SETLK, &cur), -1);
  EXPECT_EQ(errno, EOPNOTSUPP);

  // Opened without GetDescriptor, so the table does not know it. Locking and closing must both
  // fail with EBADF and leave the descriptor as it is.
  const int foreign = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(foreign, 0);
  EXPECT_EQ(Lock(foreign, F_RDLCK, 0, 10), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(LinuxExClose(foreign), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(IsOpen(foreign));
  // A plain close is right here: the table refused this descriptor, and the process holds no lock
  // on the file that it could drop.
  close(foreign);
}

TEST_F(RangeLockTest, AnUnlockReleasesOnlyTheUncoveredPartOfTheRealLock) {
  const int a = OpenKept();
  const int b = OpenKept();
  ASSERT_EQ(Lock(a, F_RDLCK, 0, 100), 0);
  ASSERT_EQ(Lock(b, F_RDLCK, 50, 100), 0);
  // The kernel keeps one lock state per process and byte, so a's [0, 100) and b's [50, 150) appear
  // outside as one shared stretch [0, 150).
  EXPECT_EQ(ForeignLockType(path_, 0, 50), F_RDLCK);
  EXPECT_EQ(ForeignLockType(path_, 120, 10), F_RDLCK);

  // Passing the whole range on to the kernel would also take [50, 100) away from b. Only [0, 50),
  // which no other entry covers, may really be unlocked.
  ASSERT_EQ(Lock(a, F_UNLCK, 0, 100), 0);
  EXPECT_EQ(ForeignLockType(path_, 0, 50), F_UNLCK);
  EXPECT_EQ(ForeignLockType(path_, 50, 50), F_RDLCK);
  EXPECT_EQ(ForeignLockType(path_, 100, 50), F_RDLCK);
  EXPECT_EQ(ForeignLockType(path_, 150, 50), F_UNLCK);

  ASSERT_EQ(Lock(b, F_UNLCK, 50, 100), 0);
  EXPECT_EQ(ForeignLockType(path_, 0, 0), F_UNLCK);
}

TEST_F(RangeLockTest, UnlockLeavesPiecesCoveredByOtherDescriptorsLocked) {
  const int a = OpenKept();
  const int b = OpenKept();
  const int c = OpenKept();
  ASSERT_EQ(Lock(a, F_RDLCK, 0, 200), 0);
  ASSERT_EQ(Lock(b, F_RDLCK, 20, 10), 0);
  // This lock reaches past a's: a ends at 200, c at 250. Once a is gone, exactly [0, 20) and [30,
  // 150) are free, and the pieces under b and c stay locked.
  ASSERT_EQ(Lock(c, F_RDLCK, 150, 100), 0);
  ASSERT_EQ(Lock(a, F_UNLCK, 0, 200), 0);
  EXPECT_EQ(ForeignLockType(path_, 0, 20), F_UNLCK);
  EXPECT_EQ(ForeignLockType(path_, 20, 10), F_RDLCK);
  EXPECT_EQ(ForeignLockType(path_, 30, 120), F_UNLCK);
  EXPECT_EQ(ForeignLockType(path_, 150, 100), F_RDLCK);
}

TEST_F(RangeLockTest, AnExclusiveLockIsSeenByOtherProcesses) {
  const int a = OpenKept();
  ASSERT_EQ(Lock(a, F_WRLCK, 10, 0), 0);  // [10, end)
  EXPECT_EQ(ForeignLockType(path_, 0, 10), F_UNLCK);
  // Far beyond the 200 bytes of the file: a lock of length 0 also covers bytes that do not exist
  // yet.
  EXPECT_EQ(ForeignLockType(path_, 1 << 30, 1), F_WRLCK);
  ASSERT_EQ(Lock(a, F_UNLCK, 10, 0), 0);
  EXPECT_EQ(ForeignLockType(path_, 0, 0), F_UNLCK);
}

TEST_F(RangeLockTest, AWaiterIsGrantedWhenTheEntryGoes) {
  const int a = OpenKept();
  const int b = OpenKept();
  ASSERT_EQ(Lock(a, F_WRLCK, 0, 100), 0);
  // 1 is neither of the call's results, 0 and -1, so it marks a request that has not returned.
  std::atomic<int> result{1};
  // The kernel sees no conflict between two locks of one process and would grant this at once. The
  // waiting has to come from the table.
  std::thread waiter([&] { result = Lock(b, F_WRLCK, 50, 10, F_SETLKW); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(result.load(), 1);  // still waiting
  ASSERT_EQ(Lock(a, F_UNLCK, 0, 100), 0);
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  // The grant must reach the kernel too, not just the table: another process now sees the
  // exclusive lock.
  EXPECT_EQ(ForeignLockType(path_, 50, 10), F_WRLCK);
}

// Every waiter that fits is granted at once: two shared waiters behind one exclusive holder
// both get their locks when it releases.
TEST_F(RangeLockTest, CompatibleWaitersAreAllGrantedTogether) {
  const int a = OpenKept();
  const int b = OpenKept();
  const int c = OpenKept();
  const int d = OpenKept();
  ASSERT_EQ(Lock(a, F_WRLCK, 0, 100), 0);
  std::atomic<int> first{1}, second{1}, third{1};
  // The waiters queue as [0, 10) shared, [5, 15) shared and [0, 20) exclusive, with the pauses
  // fixing that order. The first two overlap but agree; the third conflicts with both.
  std::thread t1([&] { first = Lock(b, F_RDLCK, 0, 10, F_SETLKW); });
  std::this_thread::sleep_for(50ms);
  std::thread t2([&] { second = Lock(c, F_RDLCK, 5, 10, F_SETLKW); });
  std::this_thread::sleep_for(50ms);
  std::thread t3([&] { third = Lock(d, F_WRLCK, 0, 20, F_SETLKW); });
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(Lock(a, F_UNLCK, 0, 100), 0);
  EXPECT_TRUE(Eventually([&] { return first.load() == 0 && second.load() == 0; }));
  EXPECT_EQ(third.load(), 1);  // the exclusive waiter still conflicts
  // Whatever was granted goes again, so every waiter finishes even when the test fails.
  t1.join();
  // Unlocking is valid only once the waiter has its lock, which the join before this line
  // guarantees; for c the check below does the same.
  EXPECT_EQ(Lock(b, F_UNLCK, 0, 10), 0);
  EXPECT_TRUE(Eventually([&] { return second.load() == 0; }));
  EXPECT_EQ(Lock(c, F_UNLCK, 5, 10), 0);
  t2.join();
  // Returns only when both shared locks are gone, since [0, 20) overlaps each of them.
  t3.join();
  EXPECT_EQ(third.load(), 0);
}

TEST_F(RangeLockTest, AClosedDescriptorIsParkedWhileOthersHoldLocksAndReused) {
  const int holder = OpenKept();
  ASSERT_EQ(Lock(holder, F_RDLCK, 0, 10), 0);

  const int reader = Open(O_RDONLY);
  // Moves the offset away from 0, so that a parked descriptor handed out without being rewound
  // would show.
  ASSERT_EQ(lseek(reader, 7, SEEK_SET), 7);
  ASSERT_EQ(LinuxExClose(reader), 0);
  EXPECT_TRUE(IsOpen(reader));  // a real close would drop the holder's lock
  EXPECT_EQ(ForeignLockType(path_, 0, 10), F_RDLCK);

  // The same access mode gets it back at offset 0; another mode, truncation or append
  // mode get a fresh descriptor.
  const int again = Open(O_RDONLY);
  EXPECT_EQ(again, reader);
  EXPECT_EQ(lseek(again, 0, SEEK_CUR), 0);
  ASSERT_EQ(LinuxExClose(again), 0);
  const int read_write = Open(O_RDWR);
  // The parked descriptor is still open and keeps its number, so a different number proves a fresh
  // descriptor.
  EXPECT_NE(read_write, reader);
  const int appending = Open(O_RDONLY | O_APPEND);
  EXPECT_NE(appending, reader);
  const int truncating = Open(O_WRONLY | O_TRUNC);
  EXPECT_NE(truncating, reader);
  for (int fd : {read_write, appending, truncating}) ASSERT_EQ(LinuxExClose(fd), 0);
  EXPECT_TRUE(IsOpen(reader));

  // Closing the last locking descriptor closes everything parked.
  ASSERT_EQ(LinuxExClose(holder), 0);
  opened_.clear();
  EXPECT_FALSE(IsOpen(reader));
  EXPECT_FALSE(IsOpen(holder));
  EXPECT_EQ(ForeignLockType(path_, 0, 0), F_UNLCK);
}

TEST_F(RangeLockTest, ClosingReleasesEveryLockOfTheDescriptor) {
  // Without this lock, closing a could be a real close, and the kernel would free a's ranges by
  // itself. While keeper holds one, the table has to release them.
  const int keeper = OpenKept();
  ASSERT_EQ(Lock(keeper, F_RDLCK, 150, 10), 0);
  const int a = Open();
  ASSERT_EQ(Lock(a, F_RDLCK, 0, 10), 0);
  ASSERT_EQ(Lock(a, F_RDLCK, 0, 10), 0);  // counted twice
  ASSERT_EQ(Lock(a, F_WRLCK, 20, 10), 0);
  ASSERT_EQ(LinuxExClose(a), 0);

  // With the same access mode this may be a's parked descriptor again. Any entry left over from a
  // would refuse the exclusive locks below.
  const int b = OpenKept();
  EXPECT_EQ(Lock(b, F_WRLCK, 0, 10), 0);
  EXPECT_EQ(Lock(b, F_WRLCK, 20, 10), 0);
  EXPECT_EQ(ForeignLockType(path_, 0, 10), F_WRLCK);
}

// The file system's magic number decides first; for CIFS the path then matters too. Below the
// mount prefix the kind with ranges is chosen, elsewhere the one without. typeid compares the
// exact dynamic type, so a derived kind does not pass for its base.
TEST(RangeLockKindTest, TheFileSystemChoosesTheKind) {
  using namespace RangeLock;
  const std::string inside = NetworkMountPrefix() + "share/file";
  auto cifs_mounted = MakeFileObject(kCifsMagic, inside.c_str());
  auto cifs_other = MakeFileObject(kCifsMagic, "/mnt/share/file");
  auto ext4 = MakeFileObject(0xEF53, "/mnt/share/file");
  EXPECT_EQ(typeid(*cifs_mounted), typeid(WindowsFileObject));
  EXPECT_EQ(typeid(*cifs_other), typeid(WindowsFileObjectNoRanges));
  EXPECT_EQ(typeid(*ext4), typeid(PosixFileObject));
}

TEST(RangeLockKindTest, AWholeFileKindTakesFlockAndRefusesRanges) {
  test_support::TempDir dir;
  const std::string path = dir.File("share");
  test_support::WriteFileText(path, "data");
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  auto object = RangeLock::MakeFileObject(RangeLock::kCifsMagic, path.c_str());
  errno = 0;
  EXPECT_EQ(object->LockRegion(fd, 0, 10, RangeLock::LOCK_SHARED, false), -1);
  EXPECT_EQ(errno, EOPNOTSUPP);
  // A refused request must leave no entry behind, or later requests would conflict with a lock
  // that was never taken.
  EXPECT_TRUE(object->Regions.empty());

  ASSERT_EQ(object->LockRegion(fd, 0, RangeLock::kWholeLength, RangeLock::LOCK_EXCLUSIVE, false),
            0);
  const auto try_flock = [&] {
    return InChild([&] {
      // flock belongs to the open file description. The inherited fd would share the parent's lock
      // and meet no conflict, so the child opens the file anew.
      const int other = open(path.c_str(), O_RDONLY);
      return flock(other, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
    });
  };
  EXPECT_EQ(try_flock(), EWOULDBLOCK);
  ASSERT_EQ(object->UnlockRegion(fd, 0, RangeLock::kWholeLength), 0);
  EXPECT_EQ(try_flock(), 0);
  close(fd);
}

// Each case takes the others out of [start, start + len) and expects what is left, in order. [0,
// 100) without [10, 30) and [15, 95) leaves [0, 10) and [95, 100). In the last case [12, 17) lies
// inside [10, 40), so the second piece must start at 40 and not at 17.
TEST(UncoveredPiecesTest, PiecesOfARangeOutsideOtherEntries) {
  using RangeLock::FileRegion;
  struct Case {
    std::int64_t start, len;
    std::list<FileRegion> others;
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
  };
  const Case cases[] = {
      {0, 100, {}, {{0, 100}}},
      {0, 100, {{50, 100, 1}}, {{0, 50}}},
      {50, 100, {{0, 100, 1}}, {{100, 50}}},
      {0, 100, {{10, 10, 1}, {40, 10, 2}}, {{0, 10}, {20, 20}, {50, 50}}},
      {0, 100, {{0, 100, 1}}, {}},
      {10, 10, {{0, 100, 1}}, {}},
      {0, 100, {{10, 20, 1}, {15, 80, 2}}, {{0, 10}, {95, 5}}},
      {0, 100, {{10, 30, 1}, {12, 5, 2}}, {{0, 10}, {40, 60}}},
  };
  for (const Case& c : cases) {
    // Compared as start and length only, so the third value of a region plays no part.
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const FileRegion& r : RangeLock::UncoveredPieces(c.start, c.len, c.others)) {
      got.emplace_back(r.Start, r.Len);
    }
    EXPECT_EQ(got, c.pieces) << "range " << c.start << "+" << c.len;
  }
}

}  // namespace
