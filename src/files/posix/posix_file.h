// posix_file: the read-write file over a descriptor of the range-lock table, the object
// every read, write, seek and lock on a real file goes through; and MakePosixFileError,
// the errno-to-file-error mapping of the POSIX file, directory and iterator code.
//
//   std::unique_ptr<posix_file> f(OpenPosixFile(dir, "/tmp/a", O_RDONLY, false, 0));
//   if (!f) return dir.TakeLastError();      // 0x40011 for a missing file, ...
//
// Made by the POSIX directory's open operations, which call OpenPosixFile.
#pragma once

#include <cstdint>

#include "core/error/error.h"
#include "files/iface/file.h"
#include "files/iface/times_requests.h"

// errno (read once) chooses the code and text: EPERM/EACCES/ETXTBSY 0x40014 (unless
// `code` is 0x40017), ENOENT 0x40011, ENOMEM 0x40006, EBUSY/ENODEV/ENOMEDIUM 0x4000B,
// EEXIST 0x40013, ENOSPC 0x40004, EROFS 0x4000C, EOPNOTSUPP 0x4000E, otherwise `code`.
// Parameters: path1 and path2 when both are given, path when only path1; errno is the
// cause.
Common::Error MakePosixFileError(std::uint32_t code, const char* path1, const char* path2,
                                 const Common::ErrorSite& site);

// The code MakePosixFileError picks for an errno value.
std::uint32_t PosixFileErrorCode(std::uint32_t code, int errno_value);

// Writing past the file-size limit then fails with EFBIG instead of ending the process (as
// SIGXFSZ would): every file opened for writing calls it, and so does every writer that
// works on descriptors of its own.
void IgnoreFileSizeSignal();

class posix_base_file : public rio_file {};

class posix_file : public posix_base_file {
 public:
  posix_file(int fd, bool manualLock) : fd_(fd), manualLock_(manualLock) {}
  ~posix_file() override;

  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override;
  void LockShared(std::uint64_t offset, std::uint64_t length, bool wait) override;
  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override;
  void Flush() override;
  std::uint64_t Seek(std::uint64_t offset) override;
  std::uint64_t SeekCur(std::int64_t delta) override;
  std::uint64_t SeekEnd(std::int64_t delta) override;
  void Truncate(std::uint64_t length) override;
  void IOCTL(void* request) override;
  void LockExclusive(std::uint64_t offset, std::uint64_t length, bool wait) override;
  void Unlock(std::uint64_t offset, std::uint64_t length) override;

  int Descriptor() const { return fd_; }

 private:
  void DoLockFileHandle(short type, std::uint64_t offset, std::uint64_t length, bool wait);
  std::uint64_t DoSeek(std::int64_t offset, int whence);
  void IoctlPhysicalSector(void* request);
  void IoctlInodeFlags(void* request, bool set);
  void IoctlSetTimes(void* request);
  void IoctlDeallocate(void* request);

  int fd_;
  bool manualLock_;
};

// Opens `path` (system code page) with open(2) `flags` through the range-lock table. With
// manualLock false the whole file is locked for the object's life (shared when read-only,
// exclusive otherwise, never waiting) and O_TRUNC is applied only once the lock is held.
// Failures are stored in `errors` (the directory) and give null; success stores success.
posix_file* OpenPosixFile(file_object& errors, const char* path, int flags, bool manualLock,
                          unsigned mode);
// OpenPosixFile of `name` relative to the directory descriptor `dirFd`; `path`, the
// entry's full path, names it in errors.
posix_file* OpenPosixFileAt(file_object& errors, int dirFd, const char* name, const char* path,
                            int flags, bool manualLock, unsigned mode);
// OpenPosixFile for a file that others may have prepared and that must be a regular file:
// opened with O_NOFOLLOW and O_NONBLOCK added, so neither a link at the last component nor
// a FIFO or a device there blocks or redirects the open, then refused (FileError::kOpen,
// EINVAL as its reason) unless it is a regular file.
posix_file* OpenRegularPosixFile(file_object& errors, const char* path, int flags, bool manualLock,
                                 unsigned mode);

// Control requests of posix_file (code first, FourCC).
struct PhysicalSectorRequest {  // "GSEC": the medium sector under the current position
  std::uint32_t code = FourCC("GSEC");
  std::uint64_t sector = 0;       // out; all ones for a hole
  std::uint64_t sectorsLeft = 0;  // out; sectors of the block from this one on
  std::uint8_t flag = 0;          // out, 0
};
struct RawIoctlRequest {  // "UIOC": ioctl(2) passed through
  std::uint32_t code = FourCC("UIOC");
  std::uint32_t request = 0;
  void* argument = nullptr;
  std::int32_t result = 0;  // out
  std::int32_t error = 0;   // out, errno when result is non-zero
};
struct AppendModeRequest {  // "SAMI": switch the descriptor to append mode
  std::uint32_t code = FourCC("SAMI");
};
struct InodeFlagsRequest {  // "GUFL" (get) / "SUFL" (set) the inode flags
  std::uint32_t code = FourCC("GUFL");
  std::uint32_t flags = 0;
};
// "SFTM", the times of the file: files/iface/times_requests.h.
struct DeallocateRequest {  // "SDAT": punch a hole, keeping the size
  std::uint32_t code = FourCC("SDAT");
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
