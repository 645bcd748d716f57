/*
 * Keeps, for one file, a map of locked ranges keyed by start, length and descriptor, and backs it
 * with a real lock towards other processes. A lock request first enters the map or queues until a
 * release grants it, and then SysLockOp asks the kernel; if that fails, the entry is taken out
 * again. Releasing runs the other way: real unlock, erase, then grants to waiters. One mutex
 * guards map, queue and parked descriptors, and is let go only while a thread waits, for a grant
 * or for the kernel.
 */
#include "files/linux/range_lock_objects.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "files/linux/network_mount.h"
#include "files/linux/range_lock.h"
#include "files/linux/range_lock_trace.h"

namespace RangeLock {

namespace {

using Common::LockGuard;
using Common::Mutex;

// LOCK_NONE becomes F_UNLCK, so FcntlLock serves for unlocking as well.
short FlockType(LockType type) {
  switch (type) {
    case LOCK_SHARED:
      return F_RDLCK;
    case LOCK_EXCLUSIVE:
      return F_WRLCK;
    default:
      return F_UNLCK;
  }
}

bool IsWholeFile(std::int64_t start, std::int64_t len) { return start == 0 && len == kWholeLength; }

// fcntl record lock of one range, shared by the two fcntl kinds.
int FcntlLock(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait) {
  RangeLockTrace::Called("SysLockOp", fd);
  struct flock fl {};
  fl.l_type = FlockType(type);
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  // For fcntl a length of 0 reaches to the end of the file however far it grows.
  fl.l_len = IsWholeFile(start, len) ? 0 : len;
  RangeLockTrace::BeforeFcntl(fl.l_type, fl.l_whence, fl.l_start, fl.l_len);
  const int rc = fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl);
  // The extra F_GETLK only feeds the trace. It works on a copy and must not replace the errno of
  // the failed lock.
  if (rc != 0 && LinuxExLogLevel() >= 2) {
    const int saved = errno;
    struct flock busy = fl;
    if (fcntl(fd, F_GETLK, &busy) == 0) {
      RangeLockTrace::Conflict(busy.l_type, busy.l_whence, busy.l_start, busy.l_len, busy.l_pid);
    }
    errno = saved;
  }
  return rc;
}

}  // namespace

const char* LockTypeName(LockType type) {
  switch (type) {
    case LOCK_NONE:
      return "LOCK_NONE";
    case LOCK_SHARED:
      return "LOCK_SHARED";
    case LOCK_EXCLUSIVE:
      return "LOCK_EXCLUSIVE";
  }
  return "Unknown";
}

// O_RDWR gives 2, O_WRONLY 1 and O_RDONLY 0; other flags such as O_CREAT do not matter.
int AccessIndex(int flags) { return (flags & O_RDWR) != 0 ? 2 : (flags & O_WRONLY); }

FileObject::~FileObject() {
  MV_SAFE_ASSERT(RefCount == 0);
  CloseFds();
}

std::list<std::map<FileRegion, RegionState>::iterator> FileObject::FindOverlappingRegions(
    std::int64_t start, std::int64_t len) {
  std::list<std::map<FileRegion, RegionState>::iterator> found;
  const FileRegion range{start, len, -1};
  // The map is sorted by start, so the scan can stop at the first entry starting at or past the
  // end. It cannot skip early entries: for [50, 60) an entry [0, 100) still overlaps.
  for (auto it = Regions.begin(); it != Regions.end() && it->first.Start < range.End(); ++it) {
    if (it->first.Overlaps(range)) found.push_back(it);
  }
  return found;
}

// Only shared next to shared may overlap, and the caller's own descriptor gets no exception:
// holding [0, 100) shared, it is refused the same range exclusively. Touching ranges such as [0,
// 50) and [50, 100) do not conflict.
bool FileObject::CanLock(const FileRegion& region, LockType type) {
  MV_SAFE_ASSERT(region.Start >= 0);
  MV_SAFE_ASSERT(region.Len > 0);
  MV_SAFE_ASSERT(type != LOCK_NONE);
  for (auto it : FindOverlappingRegions(region.Start, region.Len)) {
    MV_SAFE_ASSERT(it->second.Type != LOCK_NONE);
    if (type == LOCK_EXCLUSIVE || it->second.Type != LOCK_SHARED) return false;
  }
  return true;
}

void FileObject::AddLock(const FileRegion& region, LockType type) {
  RegionState& st = Regions[region];
  // A missing key is created with LOCK_NONE and count 0, which marks it as new. An existing key
  // means the same descriptor locking the same range again.
  if (st.Type == LOCK_NONE) {
    MV_SAFE_ASSERT(st.LockCount == 0);
    st.Type = type;
  } else {
    MV_SAFE_ASSERT(st.Type == LOCK_SHARED && type == LOCK_SHARED);
  }
  st.LockCount += 1;
}

void FileObject::RemoveRegion(const FileRegion& region) {
  auto it = Regions.find(region);
  if (!MV_SAFE_ASSERT(it != Regions.end())) return;
  MV_SAFE_ASSERT(it->second.LockCount == 1);
  Regions.erase(it);
  // Every waiter that fits now is granted, in queue order: granting only the first would
  // leave compatible waiters blocked until some unrelated entry is erased.
  for (auto w = Waiters.begin(); w != Waiters.end();) {
    if (!CanLock(w->Region, w->Type)) {
      ++w;
      continue;
    }
    AddLock(w->Region, w->Type);
    *w->Granted = true;
    // Condition and Granted live on the waiting thread's stack. They stay valid here because that
    // thread cannot return from its wait before the mutex is released.
    pthread_cond_signal(w->Condition);
    w = Waiters.erase(w);
  }
}

// Called with the mutex held once, since the wait has to release it fully. The releasing thread
// has already added the entry when this returns 0, so the caller must not add it again.
int FileObject::WaitForGrant(const FileRegion& region, LockType type) {
  MV_SAFE_ASSERT(region.Len > 0);
  pthread_cond_t condition;
  const int rc = pthread_cond_init(&condition, nullptr);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  bool granted = false;
  Waiters.push_back(LockWaiter{region, type, &condition, &granted});
  while (!granted) pthread_cond_wait(&condition, mutex.NativeHandle());
  pthread_cond_destroy(&condition);
  return 0;
}

int FileObject::LockRegion(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait) {
  RangeLockTrace::Called("LockRegion", fd);
  const FileRegion region{start, len, fd};
  mutex.Lock();
  if (CanLock(region, type)) {
    AddLock(region, type);
  } else if (!wait) {
    errno = EAGAIN;
    RangeLockTrace::Error("LockRegion", 477, fd);
    mutex.Unlock();
    return -1;
  } else if (WaitForGrant(region, type) != 0) {
    mutex.Unlock();
    return -1;
  }
  auto curr = Regions.find(region);
  MV_SAFE_ASSERT(curr != Regions.end() && curr->second.Type != LOCK_NONE);
  // A repeated shared lock only raises the count; the first one makes the system call.
  if (curr != Regions.end() && curr->second.LockCount > 1) {
    mutex.Unlock();
    return 0;
  }
  if (!wait) {
    const int rc = SysLockOp(fd, start, len, type, false);
    if (rc != 0) {
      const int saved = errno;
      // Undoing the entry also lets waiters in that were queued behind it.
      RemoveRegion(region);
      errno = saved;
      RangeLockTrace::Error("LockRegion", 514, fd);
    }
    mutex.Unlock();
    return rc;
  }
  // The entry is in place, so other threads see the range as taken while this one waits
  // for the real lock without holding the mutex.
  mutex.Unlock();
  if (SysLockOp(fd, start, len, type, true) == 0) return 0;
  const int saved = errno;
  LockGuard<Mutex> lock(mutex);
  RemoveRegion(region);
  errno = saved;
  RangeLockTrace::Error("LockRegion", 527, fd);
  return -1;
}

int FileObject::UnlockRegion(int fd, std::int64_t start, std::int64_t len) {
  RangeLockTrace::Called("UnlockRegion", fd);
  LockGuard<Mutex> lock(mutex);
  const FileRegion region{start, len, fd};
  auto it = Regions.find(region);
  // Only the exact range matches: after locking [0, 100), unlocking [0, 50) gives EINVAL.
  if (it == Regions.end()) {
    errno = EINVAL;
    RangeLockTrace::Error("UnlockRegion", 541, fd);
    return -1;
  }
  MV_SAFE_ASSERT(it->second.LockCount > 0);
  if (it->second.LockCount > 1) {
    it->second.LockCount -= 1;
    return 0;
  }
  // The real unlock comes before the erase, because RemoveRegion may grant waiters at once and
  // DoUnlockRegion would then take their new entries for locks still covering the range.
  DoUnlockRegion(fd, start, len);
  RemoveRegion(region);
  return 0;
}

bool FileObject::ReleaseDescriptor(int fd, int flags) {
  RangeLockTrace::Called("ReleaseDescriptor", fd);
  MV_SAFE_ASSERT(RefCount > 0);
  // Every count of every entry of this descriptor goes: a close releases all its locks.
  std::list<FileRegion> owned;
  // The keys are copied first, as UnlockRegion erases from the map being walked. It also locks the
  // mutex the caller already holds, so that mutex must admit the same thread twice.
  for (const auto& [region, state] : Regions) {
    if (region.OwnerFd == fd) owned.push_back(region);
  }
  for (const FileRegion& region : owned) {
    while (Regions.count(region) != 0 && UnlockRegion(fd, region.Start, region.Len) == 0) {
    }
  }
  // What remains belongs to other descriptors, including waiters granted by the unlocks above.
  if (!Regions.empty()) {
    MV_SAFE_ASSERT(RefCount > 1);
    SpareDescriptors[AccessIndex(flags)].push_back(fd);
    return true;
  }
  CloseFds();
  const int rc = SafeClose(fd);
  MV_SAFE_ASSERT(rc == 0);
  return false;
}

// The file offset is left as the previous user had it.
int FileObject::TakeSpare(int flags) {
  std::deque<int>& spare = SpareDescriptors[AccessIndex(flags)];
  if (spare.empty()) return -1;
  const int fd = spare.front();
  spare.pop_front();
  MV_SAFE_ASSERT(fd >= 0);
  return fd;
}

void FileObject::CloseFds() {
  for (std::deque<int>& spare : SpareDescriptors) {
    for (int fd : spare) {
      RangeLockTrace::Called("CloseFds", fd);
      const int rc = SafeClose(fd);
      MV_SAFE_ASSERT(rc == 0);
    }
    // Emptied so that a later call, such as the destructor's, cannot close a number that has since
    // been reused.
    spare.clear();
  }
}

// Walks a cursor over the range, so `others` must be sorted by start. For [0, 100) with [20, 30)
// and [50, 60) covered, the pieces are [0, 20), [30, 50) and [60, 100).
std::list<FileRegion> UncoveredPieces(std::int64_t start, std::int64_t len,
                                      const std::list<FileRegion>& others) {
  std::list<FileRegion> pieces;
  std::int64_t rest_start = start;
  std::int64_t rest_end = start + len;
  for (const FileRegion& other : others) {
    if (rest_start >= rest_end) break;
    if (other.End() <= rest_start || other.Start >= rest_end) continue;
    if (other.Start > rest_start) pieces.push_back({rest_start, other.Start - rest_start, -1});
    rest_start = other.End();
  }
  if (rest_start < rest_end) pieces.push_back({rest_start, rest_end - rest_start, -1});
  return pieces;
}

int PosixFileObject::SysLockOp(int fd, std::int64_t start, std::int64_t len, LockType type,
                               bool wait) {
  return FcntlLock(fd, start, len, type, wait);
}

// fcntl locks belong to the process, not the descriptor, so unlocking the full range would strip
// other descriptors' shared locks. With fd 5 on [0, 100) and fd 6 on [50, 150), releasing fd 5
// unlocks only [0, 50).
void PosixFileObject::DoUnlockRegion(int fd, std::int64_t start, std::int64_t len) {
  RangeLockTrace::Called("DoUnlockRegion", fd);
  const FileRegion self{start, len, fd};
  std::list<FileRegion> others;
  for (auto it : FindOverlappingRegions(start, len)) {
    if (!(it->first < self) && !(self < it->first)) continue;
    MV_SAFE_ASSERT(it->first.Overlaps(FileRegion{start, len, -1}));
    MV_SAFE_ASSERT(it->second.Type == LOCK_SHARED);
    MV_SAFE_ASSERT(it->second.LockCount >= 1);
    others.push_back(it->first);
  }
  for (const FileRegion& piece : UncoveredPieces(start, len, others)) {
    const int res = SysLockOp(fd, piece.Start, piece.Len, LOCK_NONE, false);
    MV_SAFE_ASSERT(res == 0);
  }
}

int WindowsFileObject::SysLockOp(int fd, std::int64_t start, std::int64_t len, LockType type,
                                 bool wait) {
  return FcntlLock(fd, start, len, type, wait);
}

void WindowsFileObject::DoUnlockRegion(int fd, std::int64_t start, std::int64_t len) {
  RangeLockTrace::Called("DoUnlockRegion", fd);
  // SysLockOp is virtual, so for WindowsFileObjectNoRanges this ends in flock with LOCK_UN.
  const int res = SysLockOp(fd, start, len, LOCK_NONE, false);
  MV_SAFE_ASSERT(res == 0);
}

int WindowsFileObjectNoRanges::SysLockOp(int fd, std::int64_t start, std::int64_t len,
                                         LockType type, bool wait) {
  if (!IsWholeFile(start, len)) {
    RangeLockTrace::NotSupported(LockTypeName(type), fd, start, len, wait);
    errno = EOPNOTSUPP;
    return -1;
  }
  int operation = type == LOCK_SHARED ? LOCK_SH : type == LOCK_EXCLUSIVE ? LOCK_EX : LOCK_UN;
  // A busy file then fails with EWOULDBLOCK, which on Linux equals EAGAIN, as with fcntl.
  if (!wait) operation |= LOCK_NB;
  return flock(fd, operation);
}

std::unique_ptr<FileObject> MakeFileObject(long fsType, const char* path) {
  // Compared as 32 bits because the top bit is set: a sign-extended 0xFFFFFFFFFF534D42 must still
  // match 0xFF534D42.
  if (static_cast<std::uint32_t>(fsType) != static_cast<std::uint32_t>(kCifsMagic)) {
    return std::make_unique<PosixFileObject>();
  }
  // On CIFS a null or relative path falls through to whole-file locking.
  if (path != nullptr && path[0] == '/' && IsOnNetworkMount(path)) {
    return std::make_unique<WindowsFileObject>();
  }
  return std::make_unique<WindowsFileObjectNoRanges>();
}

}  // namespace RangeLock
