/*
 * Supplies the fallback behaviour of the file object model. An operation that a kind does not
 * override here stores kNotSupported in the object, and the caller finds it through Failed().
 * Size() and the whole-record transfers are built on the virtual calls, so they work over any kind
 * that implements those.
 */
#include "files/iface/file.h"

#include "files/iface/file_errors.h"

namespace {
constexpr const char* kObjectSource = "core/common/file_object";
constexpr const char* kFileSource = "core/include/file/file";
}  // namespace

file_object::~file_object() = default;

void file_object::IOCTL(void*) {
  SetLastError(MakeFileError(FileError::kNotSupported, MV_ERROR_SITE_IN(kObjectSource, "IOCTL")));
}

Common::Error file_object::TakeLastError() noexcept {
  Common::Error taken = std::move(last_error_);
  // Assigned explicitly because a moved-from error need not read as success.
  last_error_ = Common::Error();
  return taken;
}

void file_object::SetLastError(Common::Error error) noexcept { last_error_ = std::move(error); }

void raccess_file::Unlock(std::uint64_t, std::uint64_t) {
  SetLastError(MakeFileError(FileError::kNotSupported, MV_ERROR_SITE_IN(kFileSource, "Unlock")));
}

std::uint64_t raccess_file::Size() {
  // SeekCur(0) reports the position without moving. At position 200 of a 1000-byte file, this goes
  // to 1000, back to 200 and returns 1000.
  const std::uint64_t position = SeekCur(0);
  const std::uint64_t size = SeekEnd(0);
  Seek(position);
  return size;
}

void ri_file::LockShared(std::uint64_t, std::uint64_t, bool) {
  SetLastError(
      MakeFileError(FileError::kNotSupported, MV_ERROR_SITE_IN(kFileSource, "LockShared")));
}

void ro_file::LockExclusive(std::uint64_t, std::uint64_t, bool) {
  SetLastError(
      MakeFileError(FileError::kNotSupported, MV_ERROR_SITE_IN(kFileSource, "LockExclusive")));
}

std::uint64_t ReadExact(i_file& file, void* buffer, std::uint64_t size) {
  std::uint64_t done = 0;
  file.Read(buffer, size, done);
  // An error stored by Read itself is kept. With 60 of 100 bytes read and no error, kEndOfFile is
  // stored and 60 returned.
  if (!file.Failed() && done != size) {
    file.SetLastError(MakeFileError(FileError::kEndOfFile, MV_ERROR_SITE_IN(kFileSource, "Read")));
  }
  return done;
}

std::uint64_t WriteExact(o_file& file, const void* buffer, std::uint64_t size) {
  std::uint64_t done = 0;
  file.Write(buffer, size, done);
  if (!file.Failed() && done != size) {
    file.SetLastError(MakeFileError(FileError::kDiskFull, MV_ERROR_SITE_IN(kFileSource, "Write")));
  }
  return done;
}
