// The control requests of posix_file.
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/iface/file_errors.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/unix/posixsp";

// Takes errno as the failed call left it, so nothing may run in between. code is only the
// fallback: EPERM becomes kAccessDenied, while ENOTTY keeps it.
Common::Error IoctlError(std::uint32_t code, const char* function) {
  return MakePosixFileError(code, nullptr, nullptr, MV_SITE(function));
}

// Milliseconds since 1970 as a timeval, rounding towards minus infinity.
timeval ToTimeval(std::int64_t ms) {
  std::int64_t seconds = ms / 1000;
  std::int64_t rest = ms % 1000;
  // For -1 ms the division gives 0 and -1; this makes it -1 second and 999000 microseconds, as
  // tv_usec may not be negative.
  if (rest < 0) {
    seconds -= 1;
    rest += 1000;
  }
  return timeval{static_cast<time_t>(seconds), static_cast<suseconds_t>(rest * 1000)};
}

}  // namespace

void posix_file::IOCTL(void* request) {
  // With an error already stored the request is left untouched, its output fields included.
  if (Failed()) return;
  const std::uint32_t code = IoctlCode(request);
  if (code == FourCC("GSEC")) {
    IoctlPhysicalSector(request);
  } else if (code == FourCC("UIOC")) {
    auto* r = static_cast<RawIoctlRequest*>(request);
    // The outcome goes back in the request and not into the stored error, so a failed ioctl does
    // not block later reads and writes.
    r->result = ioctl(fd_, static_cast<unsigned long>(r->request), r->argument);
    if (r->result != 0) r->error = errno;
  } else if (code == FourCC("SAMI")) {
    // F_SETFL replaces the status flags, so the current ones are read first; setting O_APPEND
    // alone would drop O_NONBLOCK, for example.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags == -1 || fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) {
      Common::Error e(FileError::kWrite, MV_SITE("IOCTL"));
      Common::AddPosixError(e, errno);
      SetLastError(e);
    }
  } else if (code == FourCC("GUFL") || code == FourCC("SUFL")) {
    IoctlInodeFlags(request, code == FourCC("SUFL"));
  } else if (code == FourCC("SFTM")) {
    IoctlSetTimes(request);
  } else if (code == FourCC("SDAT")) {
    IoctlDeallocate(request);
  } else {
    file_object::IOCTL(request);
  }
}

void posix_file::IoctlPhysicalSector(void* request) {
  auto* r = static_cast<PhysicalSectorRequest*>(request);
  r->flag = 0;
  int block_size = 0;
  if (ioctl(fd_, FIGETBSZ, &block_size) != 0) {
    SetLastError(IoctlError(FileError::kNotSupported, "IOCTL"));
    return;
  }
  // Below 512 per_block would be 0 and the divisions below would fail. No system call failed here,
  // so errno is set by hand for IoctlError.
  if (block_size < 512) {
    errno = EOPNOTSUPP;
    SetLastError(IoctlError(FileError::kNotSupported, "IOCTL"));
    return;
  }
  // With 4096-byte blocks and position 10000, per_block is 8 and file_sector 19, so block is 2 and
  // in_block 3. If FIBMAP answers 500, the sector is 500 * 8 + 3 = 4003, with 5 sectors left.
  const std::uint64_t per_block = static_cast<std::uint64_t>(block_size) / 512;
  const off_t position = lseek(fd_, 0, SEEK_CUR);
  const std::uint64_t file_sector = position < 0 ? 0 : static_cast<std::uint64_t>(position) / 512;
  int block = static_cast<int>(file_sector / per_block);
  // block goes in as the block number within the file and comes back as the one on the medium, 0
  // for a hole. The call needs a privilege; EPERM is reported as kAccessDenied.
  if (ioctl(fd_, FIBMAP, &block) != 0) {
    SetLastError(IoctlError(FileError::kNotSupported, "IOCTL"));
    return;
  }
  const std::uint64_t in_block = file_sector % per_block;
  r->sector = block == 0
                  ? ~std::uint64_t{0}
                  : static_cast<std::uint64_t>(static_cast<unsigned>(block)) * per_block + in_block;
  r->sectorsLeft = per_block - in_block;
}

// Setting replaces the whole flag word, so to change one flag a caller gets the flags, alters them
// and sets the result.
void posix_file::IoctlInodeFlags(void* request, bool set) {
  auto* r = static_cast<InodeFlagsRequest*>(request);
  int flags = static_cast<int>(r->flags);
  // The kernel reads and writes an int through both requests.
  if (ioctl(fd_, set ? FS_IOC_SETFLAGS : FS_IOC_GETFLAGS, &flags) != 0) {
    SetLastError(IoctlError(FileError::kWrite, "IOCTL"));
    return;
  }
  if (!set) r->flags = static_cast<std::uint32_t>(flags);
}

void posix_file::IoctlSetTimes(void* request) {
  const auto* r = static_cast<const SetTimesRequest*>(request);
  // Access time first, as futimes expects.
  const timeval times[2] = {ToTimeval(r->accessTime), ToTimeval(r->modificationTime)};
  if (futimes(fd_, times) != 0) SetLastError(IoctlError(FileError::kWrite, "IOCTL"));
}

void posix_file::IoctlDeallocate(void* request) {
  const auto* r = static_cast<const DeallocateRequest*>(request);
  int rc;
  do {
    // Linux accepts FALLOC_FL_PUNCH_HOLE only together with FALLOC_FL_KEEP_SIZE. The range then
    // reads as zeros. A call interrupted by a signal is repeated; a length of 0 fails with EINVAL
    // and is reported as kWrite.
    rc = fallocate(fd_, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE, static_cast<off_t>(r->offset),
                   static_cast<off_t>(r->length));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) SetLastError(IoctlError(FileError::kWrite, "IOCTL"));
}
