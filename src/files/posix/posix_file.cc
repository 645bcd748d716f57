/*
 * Opens files on descriptors of the range-lock table and carries out reads, writes, seeks,
 * truncation and locks on them, turning errno into stored errors. An open first settles what to do
 * with O_TRUNC, then gets the descriptor, and TakeDescriptor locks it, wraps it in an object and
 * truncates if that was put off. The object owns the descriptor until its destructor closes it. A
 * stored error is shared state: reads, writes, flushes, truncation and range locks do nothing
 * while one is set, so a caller must take or clear it before going on.
 */
#include "files/posix/posix_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/linux/range_lock.h"

namespace {

constexpr const char* kSource = "core/file/unix/posixsp";

// Process-wide, like the signal disposition it stands for.
std::atomic<bool> g_sigxfsz_ignored{false};

// The access mode is a two-bit field and O_RDONLY is 0 on Linux, so it has to be masked and
// compared, not tested as a bit.
bool WantsWrite(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

int LockWholeFile(int fd, bool exclusive) {
  // The zeroed start and length cover the file from its first byte to its end, however far it
  // grows.
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  return LinuxExRangeLock(fd, F_SETLK, &fl);
}

}  // namespace

void IgnoreFileSizeSignal() {
  if (g_sigxfsz_ignored.load()) return;
  // The flag is set after the call, so a thread that reads true finds the signal already ignored.
  // Two threads arriving together just install the same disposition twice.
  signal(SIGXFSZ, SIG_IGN);
  g_sigxfsz_ignored.store(true);
}

std::uint32_t PosixFileErrorCode(std::uint32_t code, int errno_value) {
  switch (errno_value) {
    case EPERM:
    case EACCES:
    case ETXTBSY:
      // A lock conflict may show as EACCES or EAGAIN. Keeping kLockFailed here gives both the same
      // code, as EAGAIN takes the default branch.
      return code == FileError::kLockFailed ? code : FileError::kAccessDenied;
    case ENOENT:
      return FileError::kNotFound;
    case ENOMEM:
      return FileError::kNoMemory;
    case EBUSY:
    case ENODEV:
    case ENOMEDIUM:
      return FileError::kNotReady;
    case EEXIST:
      return FileError::kExists;
    case ENOSPC:
      return FileError::kDiskFull;
    case EROFS:
      return FileError::kReadOnly;
    case EOPNOTSUPP:
      return FileError::kNotSupported;
    default:
      return code;
  }
}

Common::Error MakePosixFileError(std::uint32_t code, const char* path1, const char* path2,
                                 const Common::ErrorSite& site) {
  // Copied first, because building the error may itself change errno. Callers likewise must call
  // this straight after the failed call.
  const int error = errno;
  Common::Error e = MakeFileError(PosixFileErrorCode(code, error), site, path1,
                                  path1 != nullptr ? path2 : nullptr);
  Common::AddPosixError(e, error, site);
  return e;
}

namespace {

// The rest of every open once the descriptor came (or did not): close-on-exec, the
// whole-file lock, the truncation deferred until the lock is held.
posix_file* TakeDescriptor(file_object& errors, int fd, const char* path, int flags,
                           bool manualLock, bool deferredTruncate) {
  if (fd < 0) {
    errors.SetLastError(MakePosixFileError(FileError::kOpen, path, nullptr, MV_SITE("Open")));
    return nullptr;
  }
  // Without close-on-exec a program started later would inherit the descriptor.
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    errors.SetLastError(MakePosixFileError(FileError::kOpen, path, nullptr, MV_SITE("Open")));
    LinuxExClose(fd);
    return nullptr;
  }
  if (!manualLock && LockWholeFile(fd, WantsWrite(flags)) != 0) {
    // The lock error is built before LinuxExClose, which could overwrite errno. The caller sees
    // kAccessDenied, with the lock failure as its reason.
    Common::Error cause =
        MakePosixFileError(FileError::kLockFailed, nullptr, nullptr, MV_SITE("Open"));
    Common::Error e = MakeFileError(FileError::kAccessDenied, MV_SITE("Open"));
    e.SetReason(cause);
    errors.SetLastError(e);
    LinuxExClose(fd);
    return nullptr;
  }
  // From here the object owns fd, so the failure path below deletes the object and must not close
  // fd as well.
  auto* file = new posix_file(fd, manualLock);
  if (deferredTruncate) {
    file->Truncate(0);
    if (file->Failed()) {
      Common::Error e = MakePosixFileError(FileError::kOpen, path, nullptr, MV_SITE("Open"));
      e.SetReason(file->TakeLastError());
      errors.SetLastError(e);
      delete file;
      return nullptr;
    }
  }
  errors.ClearLastError();
  return file;
}

// Clears O_TRUNC when the truncation waits for the lock; true when it does.
bool DeferTruncate(int& flags, bool manualLock) {
  const bool deferred = !manualLock && (flags & O_TRUNC) != 0;
  // Truncating inside open would empty a file that another holder has locked. O_WRONLY | O_CREAT |
  // O_TRUNC thus becomes O_WRONLY | O_CREAT and gives true; with manualLock the flag stays and
  // open truncates at once.
  if (deferred) flags &= ~O_TRUNC;
  if (WantsWrite(flags)) IgnoreFileSizeSignal();
  return deferred;
}

}  // namespace

posix_file* OpenPosixFile(file_object& errors, const char* path, int flags, bool manualLock,
                          unsigned mode) {
  // A statement of its own because it edits flags: the order in which arguments are evaluated is
  // not fixed, and GetDescriptor must see the edited value.
  const bool deferred = DeferTruncate(flags, manualLock);
  return TakeDescriptor(errors, GetDescriptor(path, flags, mode), path, flags, manualLock,
                        deferred);
}

posix_file* OpenPosixFileAt(file_object& errors, int dirFd, const char* name, const char* path,
                            int flags, bool manualLock, unsigned mode) {
  const bool deferred = DeferTruncate(flags, manualLock);
  return TakeDescriptor(errors, GetDescriptorAt(dirFd, name, path, flags, mode), path, flags,
                        manualLock, deferred);
}

posix_file* OpenRegularPosixFile(file_object& errors, const char* path, int flags, bool manualLock,
                                 unsigned mode) {
  posix_file* file = OpenPosixFile(errors, path, flags | O_NOFOLLOW | O_NONBLOCK, manualLock, mode);
  if (file == nullptr) return nullptr;
  struct stat info {};
  // Examines the opened descriptor, not the path, so the file tested is the file returned even if
  // the name has changed meanwhile.
  const bool examined = fstat(file->Descriptor(), &info) == 0;
  if (!examined || !S_ISREG(info.st_mode)) {
    // A successful fstat leaves no errno to report. EINVAL has no mapping, so the code stays
    // kOpen.
    if (examined) errno = EINVAL;
    errors.SetLastError(MakePosixFileError(FileError::kOpen, path, nullptr, MV_SITE("Open")));
    delete file;
    return nullptr;
  }
  return file;
}

// A number obtained from Descriptor() must not be used after this.
posix_file::~posix_file() { LinuxExClose(fd_); }

// Loops until size bytes are in or the file ends. With 60 bytes left and 100 asked, one read gives
// 60, the next gives 0, and the call returns done = 60 without an error; a caller that needs the
// full count must compare it. After an error done still counts the bytes read before it.
void posix_file::Read(void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = 0;
  if (Failed() || size == 0) return;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < size) {
    const std::uint64_t rest = size - done;
    // A single read beyond SSIZE_MAX could not report its count in ssize_t.
    const std::size_t ask = rest > SSIZE_MAX ? SSIZE_MAX : static_cast<std::size_t>(rest);
    const ssize_t n = read(fd_, out + done, ask);
    if (n < 0) {
      SetLastError(MakePosixFileError(FileError::kRead, nullptr, nullptr, MV_SITE("Read")));
      return;
    }
    if (n == 0) return;
    // A larger count would carry done past size and make size - done wrap.
    MV_SAFE_ASSERT(static_cast<std::size_t>(n) <= ask);
    done += static_cast<std::uint64_t>(n);
  }
}

// Repeats after partial writes. If 40 of 100 bytes fit, the second write fails with ENOSPC and the
// call returns done = 40 with no error stored. EFBIG can arrive the same way because opening for
// writing has SIGXFSZ ignored.
void posix_file::Write(const void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = 0;
  if (Failed() || size == 0) return;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (done < size) {
    const std::uint64_t rest = size - done;
    const std::size_t ask = rest > SSIZE_MAX ? SSIZE_MAX : static_cast<std::size_t>(rest);
    const ssize_t n = write(fd_, in + done, ask);
    if (n < 0) {
      // A full disk or the size limit shows as a short count; WriteExact reports it.
      if (errno == EFBIG || errno == ENOSPC) return;
      SetLastError(MakePosixFileError(FileError::kWrite, nullptr, nullptr, MV_SITE("Write")));
      return;
    }
    if (n == 0) return;
    done += static_cast<std::uint64_t>(n);
  }
}

void posix_file::Flush() {
  if (Failed()) return;
  if (fsync(fd_) != 0) {
    SetLastError(MakePosixFileError(FileError::kWrite, nullptr, nullptr, MV_SITE("Flush")));
  }
}

// Returns 0 on failure, which is also a valid position, so the caller has to check Failed(). An
// error stored earlier neither stops the seek nor is cleared by it.
std::uint64_t posix_file::DoSeek(std::int64_t offset, int whence) {
  const off_t pos = lseek(fd_, offset, whence);
  if (pos < 0) {
    SetLastError(MakePosixFileError(FileError::kSeek, nullptr, nullptr, MV_SITE("Seek")));
    return 0;
  }
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t posix_file::Seek(std::uint64_t offset) {
  return DoSeek(static_cast<std::int64_t>(offset), SEEK_SET);
}

std::uint64_t posix_file::SeekCur(std::int64_t delta) { return DoSeek(delta, SEEK_CUR); }

std::uint64_t posix_file::SeekEnd(std::int64_t delta) {
  const off_t pos = lseek(fd_, delta, SEEK_END);
  if (pos >= 0) return static_cast<std::uint64_t>(pos);
  // Saved because building and storing the error may change errno before it is tested.
  const int error = errno;
  SetLastError(MakePosixFileError(FileError::kSeek, nullptr, nullptr, MV_SITE("SeekEnd")));
  if (error != EBADF) return 0;
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    SetLastError(MakePosixFileError(FileError::kSeek, nullptr, nullptr, MV_SITE("SeekEnd")));
    return 0;
  }
  ClearLastError();
  return Seek(static_cast<std::uint64_t>(st.st_size + delta));
}

// The file position does not move, so a write after shrinking may start beyond the new end and
// leave a gap that reads as zeros.
void posix_file::Truncate(std::uint64_t length) {
  if (Failed()) return;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    SetLastError(MakePosixFileError(FileError::kWrite, nullptr, nullptr, MV_SITE("Truncate")));
  }
}

// A length of 0 means up to the end of the file, however far it grows. Without wait a conflict is
// reported at once as kLockFailed.
void posix_file::DoLockFileHandle(short type, std::uint64_t offset, std::uint64_t length,
                                  bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (LinuxExRangeLock(fd_, wait ? F_SETLKW : F_SETLK, &fl) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kLockFailed, nullptr, nullptr, MV_SITE("DoLockFileHandle")));
    return;
  }
  ClearLastError();
}

void posix_file::LockShared(std::uint64_t offset, std::uint64_t length, bool wait) {
  // Without manualLock_ the whole file is already locked since the open, so a range request has
  // nothing to add and returns without an error.
  if (Failed() || !manualLock_) return;
  DoLockFileHandle(F_RDLCK, offset, length, wait);
}

void posix_file::LockExclusive(std::uint64_t offset, std::uint64_t length, bool wait) {
  if (Failed() || !manualLock_) return;
  DoLockFileHandle(F_WRLCK, offset, length, wait);
}

void posix_file::Unlock(std::uint64_t offset, std::uint64_t length) {
  // With the whole-file lock this must do nothing: releasing a range would open a gap in a lock
  // meant to last as long as the object.
  if (Failed() || !manualLock_) return;
  DoLockFileHandle(F_UNLCK, offset, length, false);
}
