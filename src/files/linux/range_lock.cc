/*
 * Keeps process-wide tables that lead from a descriptor to the one FileObject of its file, so
 * range locks taken through different descriptors of a file meet in the same place. Opening enters
 * a descriptor, locking looks it up and closing releases it; a descriptor that was not entered
 * here gets EBADF. g_table_mutex guards both tables and is taken before an object's own mutex, an
 * order new code must keep to avoid deadlock. RefCount follows the entered descriptors, and the
 * file's entry goes when it reaches 0.
 */
#include "files/linux/range_lock.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "files/linux/range_lock_objects.h"
#include "files/linux/range_lock_trace.h"

using RangeLock::FileObject;
using RangeLock::LockType;

namespace {

// Identifies a file by file system, device and inode, not by name, so two hard links to one file
// share an entry. The fsid stays zero when statfs fails.
struct FileKey {
  unsigned char fsid[8] = {};
  dev_t device = 0;
  ino_t inode = 0;

  bool operator<(const FileKey& o) const {
    // Compares one field after another, which gives the strict order std::map needs.
    if (const int c = std::memcmp(fsid, o.fsid, sizeof fsid); c != 0) return c < 0;
    if (device != o.device) return device < o.device;
    return inode < o.inode;
  }
};

struct FileEntry {
  long fsType = 0;
  std::unique_ptr<FileObject> object;
};
using FileTable = std::map<FileKey, FileEntry>;

struct DescriptorEntry {
  int flags = 0;
  // Map iterators survive insertions and the erasing of other entries. This one stays valid while
  // the file's entry exists, which the reference count ensures.
  FileTable::iterator file;
};
using DescriptorTable = std::map<int, DescriptorEntry>;

// Both tables live for the whole process (closes may still run during exit).
std::mutex g_table_mutex;
FileTable& Files() {
  static auto* table = new FileTable;
  return *table;
}
DescriptorTable& Descriptors() {
  static auto* table = new DescriptorTable;
  return *table;
}

FileKey MakeKey(const struct stat& st, const struct statfs* fs) {
  FileKey key;
  if (fs != nullptr) {
    static_assert(sizeof fs->f_fsid == sizeof key.fsid);
    std::memcpy(key.fsid, &fs->f_fsid, sizeof key.fsid);
  }
  key.device = st.st_dev;
  key.inode = st.st_ino;
  return key;
}

// A parked descriptor reused would silently skip truncation and append mode, and one
// found by following a link would skip the refusal of a link at the name.
bool MayReuse(int flags) {
  return (flags & (O_CREAT | O_EXCL | O_TRUNC | O_APPEND | O_NOFOLLOW)) == 0;
}

// GetDescriptor's first try: -1 with errno 0 when nothing is parked, -1 with errno on failure.
int ReuseParked(const char* path, int flags) {
  struct stat st {};
  // A failure here is final for GetDescriptor. Flags with O_CREAT do not come this way, so opening
  // a missing file would fail too.
  if (stat(path, &st) != 0) return -1;
  struct statfs fs {};
  const bool have_fs = statfs(path, &fs) == 0;
  const FileKey key = MakeKey(st, have_fs ? &fs : nullptr);
  // Locked only after stat and statfs, which can be slow, so other threads are not held up by
  // them.
  std::lock_guard<std::mutex> table_lock(g_table_mutex);
  auto file = Files().find(key);
  // Zero errno is the signal that lets GetDescriptor go on to a real open.
  if (file == Files().end()) return errno = 0, -1;
  FileObject& object = *file->second.object;
  Common::LockGuard<Common::Mutex> object_lock(object.mutex);
  const int fd = object.TakeSpare(flags);
  if (fd < 0) return errno = 0, -1;
  // A parked descriptor still has the offset of its last use, while a newly opened one starts at
  // 0.
  const off_t res = lseek(fd, 0, SEEK_SET);
  MV_SAFE_ASSERT(res == 0);
  Descriptors()[fd] = DescriptorEntry{flags, file};
  object.RefCount += 1;
  return fd;
}

// Takes over an open descriptor and enters it in the tables. When fstat fails it closes the
// descriptor itself, so the caller must not close it again.
int EnterNew(int fd, const char* path, int flags) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved because the tracing and the close may change errno before the caller reads it.
    const int saved = errno;
    MV_SAFE_ASSERT(false);
    RangeLockTrace::Error("GetDescriptor", 931, fd);
    SafeClose(fd);
    errno = saved;
    return -1;
  }
  struct statfs fs {};
  const bool have_fs = fstatfs(fd, &fs) == 0;
  // Built from the descriptor, not the path, so it names the file really opened even if the path
  // has since come to mean another.
  const FileKey key = MakeKey(st, have_fs ? &fs : nullptr);
  std::lock_guard<std::mutex> table_lock(g_table_mutex);
  auto file = Files().find(key);
  // Only the first descriptor of a file creates the object, from the file-system type and path
  // seen then; later ones join it. An unknown type is passed as 0.
  if (file == Files().end()) {
    const long type = have_fs ? static_cast<long>(fs.f_type) : 0;
    file = Files().emplace(key, FileEntry{type, RangeLock::MakeFileObject(type, path)}).first;
  }
  MV_SAFE_ASSERT(file->second.object != nullptr);
  Common::LockGuard<Common::Mutex> object_lock(file->second.object->mutex);
  Descriptors()[fd] = DescriptorEntry{flags, file};
  file->second.object->RefCount += 1;
  return fd;
}

// F_UNLCK gives LOCK_NONE, which LinuxExRangeLock carries out as an unlock.
LockType TypeOf(short l_type) {
  if (l_type == F_RDLCK) return RangeLock::LOCK_SHARED;
  if (l_type == F_WRLCK) return RangeLock::LOCK_EXCLUSIVE;
  return RangeLock::LOCK_NONE;
}

// Checks the request and turns it into a range: 0, or -1 with errno.
int CheckRequest(int fd, int command, const struct flock* lock, std::int64_t& start,
                 std::int64_t& len) {
  if (lock == nullptr) {
    errno = EFAULT;
    RangeLockTrace::Error("LinuxExRangeLock", 1114, fd);
    return -1;
  }
  if (lock->l_whence != SEEK_SET || (command != F_SETLK && command != F_SETLKW)) {
    errno = EOPNOTSUPP;
    RangeLockTrace::Error("LinuxExRangeLock", 1122, fd);
    return -1;
  }
  // In the test below, a negative start is refused first, so INT64_MAX - start cannot overflow.
  // Comparing the length with that difference avoids computing start + length, which could.
  start = lock->l_start;
  // A negative length or a range past the largest offset has no meaning here.
  if (start < 0 || lock->l_len < 0 || lock->l_len > INT64_MAX - start) {
    errno = EINVAL;
    RangeLockTrace::Error("LinuxExRangeLock", 1130, fd);
    return -1;
  }
  // As with fcntl, length 0 means up to the end: start 100 gives INT64_MAX - 100. The result is
  // zero only when start is INT64_MAX, and that is refused next.
  len = lock->l_len != 0 ? lock->l_len : INT64_MAX - start;
  if (len == 0) {
    errno = EINVAL;
    RangeLockTrace::Error("LinuxExRangeLock", 1138, fd);
    return -1;
  }
  return 0;
}

}  // namespace

int GetDescriptor(const char* path, int flags, unsigned mode) {
  // Callers get the convention of open(2), so a failed allocation becomes -1 with ENOMEM instead
  // of an exception.
  try {
    if (MayReuse(flags)) {
      const int fd = ReuseParked(path, flags);
      // A negative result with errno set is a real failure and is returned; with errno 0 nothing
      // suitable was parked.
      if (fd >= 0 || errno != 0) return fd;
    }
    const int fd = open(path, flags, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    return EnterNew(fd, path, flags);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

// Opens relative to dirFd and does not look for a parked descriptor. The path is not used for
// opening, only for making the file's object.
int GetDescriptorAt(int dirFd, const char* name, const char* path, int flags, unsigned mode) {
  try {
    const int fd = openat(dirFd, name, flags, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    return EnterNew(fd, path, flags);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

int LinuxExRangeLock(int fd, int command, struct flock* lock) {
  RangeLockTrace::Called("LinuxExRangeLock", fd);
  std::int64_t start = 0;
  std::int64_t len = 0;
  if (CheckRequest(fd, command, lock, start, len) != 0) return -1;
  const LockType type = TypeOf(lock->l_type);
  try {
    std::unique_lock<std::mutex> table_lock(g_table_mutex);
    RangeLockTrace::Called("DoLockOp", fd);
    auto entry = Descriptors().find(fd);
    if (entry == Descriptors().end()) {
      errno = EBADF;
      RangeLockTrace::Error("DoLockOp", 1010, fd);
      return -1;
    }
    FileObject& object = *entry->second.file->second.object;
    if (type == RangeLock::LOCK_NONE) return object.UnlockRegion(fd, start, len);
    // A wait may end only when another thread unlocks, and that call needs the table mutex, so
    // waiting with it held could block both.
    if (command == F_SETLKW) {
      // Blocking waits hold no table mutex.
      table_lock.unlock();
      return object.LockRegion(fd, start, len, type, true);
    }
    return object.LockRegion(fd, start, len, type, false);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    RangeLockTrace::Error("LinuxExRangeLock", 1155, fd);
    return -1;
  }
}

int LinuxExClose(int fd) {
  RangeLockTrace::Called("LinuxExClose", fd);
  try {
    std::lock_guard<std::mutex> table_lock(g_table_mutex);
    auto entry = Descriptors().find(fd);
    if (entry == Descriptors().end()) {
      errno = EBADF;
      RangeLockTrace::Error("ReleaseDescriptor", 986, fd);
      return -1;
    }
    const FileTable::iterator file = entry->second.file;
    FileObject& object = *file->second.object;
    // Copied out because the object may be gone once its entry is erased.
    std::uint64_t remaining;
    {
      // The inner block ends before the erase below, since this mutex is part of the object and
      // must be released before the object is destroyed. Closing one of two descriptors leaves a
      // count of 1 and keeps the object; closing the second erases it.
      Common::LockGuard<Common::Mutex> object_lock(object.mutex);
      object.ReleaseDescriptor(fd, entry->second.flags);
      remaining = --object.RefCount;
    }
    if (remaining == 0) Files().erase(file);  // the object's destructor closes parked ones
    Descriptors().erase(entry);
    return 0;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    RangeLockTrace::Error("LinuxExClose", 1101, fd);
    return -1;
  }
}
