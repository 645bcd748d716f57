// Inside the range-lock table: the per-file lock object with its entries, waiters and
// parked descriptors, and its three kinds, which differ only in the real lock they take
// towards other processes. Used by range_lock.cc and by tests.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/threads/mutex.h"

namespace RangeLock {

inline constexpr std::int64_t kWholeLength = INT64_MAX;

enum LockType { LOCK_NONE = 0, LOCK_SHARED = 1, LOCK_EXCLUSIVE = 2 };
const char* LockTypeName(LockType type);

struct FileRegion {
  std::int64_t Start = 0;
  std::int64_t Len = 0;
  int OwnerFd = -1;

  std::int64_t End() const { return Start + Len; }
  bool Overlaps(const FileRegion& other) const {
    return Start < other.End() && other.Start < End();
  }
  bool operator<(const FileRegion& o) const {
    if (Start != o.Start) return Start < o.Start;
    if (Len != o.Len) return Len < o.Len;
    return OwnerFd < o.OwnerFd;
  }
};

struct RegionState {
  LockType Type = LOCK_NONE;
  unsigned LockCount = 0;
};

struct LockWaiter {
  FileRegion Region;
  LockType Type;
  pthread_cond_t* Condition;
  bool* Granted;
};

// Access-mode index of open flags: 0 read-only, 1 write-only, 2 read-write.
int AccessIndex(int flags);

class FileObject {
 public:
  FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  virtual ~FileObject();

  // Take the mutex themselves. 0, or -1 with errno.
  int LockRegion(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait);
  int UnlockRegion(int fd, std::int64_t start, std::int64_t len);

  // With the mutex held: releases every entry of `fd` (all counts), then parks the
  // descriptor when entries remain or closes it together with every parked descriptor.
  // True when the descriptor was parked.
  bool ReleaseDescriptor(int fd, int flags);
  // With the mutex held: the front parked descriptor of that access mode, or -1.
  int TakeSpare(int flags);
  // With the mutex held: closes every parked descriptor.
  void CloseFds();

  Common::Mutex mutex;
  std::deque<int> SpareDescriptors[3];
  std::map<FileRegion, RegionState> Regions;
  std::list<LockWaiter> Waiters;
  std::uint64_t RefCount = 0;

 protected:
  // The real lock towards other processes: 0, or -1 with errno.
  virtual int SysLockOp(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait) = 0;
  // The real unlock of one entry, called with the mutex held before the entry is erased.
  virtual void DoUnlockRegion(int fd, std::int64_t start, std::int64_t len) = 0;

  // The entries overlapping [start, start + len), in map order.
  std::list<std::map<FileRegion, RegionState>::iterator> FindOverlappingRegions(std::int64_t start,
                                                                                std::int64_t len);

 private:
  bool CanLock(const FileRegion& region, LockType type);
  void AddLock(const FileRegion& region, LockType type);
  // Erases a held entry and grants, in queue order, every waiter that can then lock.
  void RemoveRegion(const FileRegion& region);
  int WaitForGrant(const FileRegion& region, LockType type);
};

// fcntl record locks; an unlock releases only the parts no other entry still covers.
class PosixFileObject : public FileObject {
 protected:
  int SysLockOp(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait) override;
  void DoUnlockRegion(int fd, std::int64_t start, std::int64_t len) override;
};

// fcntl record locks; an unlock releases the whole range on its descriptor (CIFS files
// under the network-mount directory).
class WindowsFileObject : public FileObject {
 protected:
  int SysLockOp(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait) override;
  void DoUnlockRegion(int fd, std::int64_t start, std::int64_t len) override;
};

// flock on the whole file; any other range is refused with EOPNOTSUPP (other CIFS files).
class WindowsFileObjectNoRanges : public WindowsFileObject {
 protected:
  int SysLockOp(int fd, std::int64_t start, std::int64_t len, LockType type, bool wait) override;
};

inline constexpr long kCifsMagic = 0xFF534D42;

// The kind for a file-system type and path.
std::unique_ptr<FileObject> MakeFileObject(long fsType, const char* path);

// The pieces of [start, start + len) that none of `others` covers, in order.
std::list<FileRegion> UncoveredPieces(std::int64_t start, std::int64_t len,
                                      const std::list<FileRegion>& others);

}  // namespace RangeLock
