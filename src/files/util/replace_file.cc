#include "files/util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/linux/unique_fd.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_file.h"

namespace FileUtils {
namespace {

constexpr const char* kSource = "core/file/replace_file";

// The directory's own Create reports an open that failed for no more specific reason as a
// creation failure; the replacement's creation does the same.
Common::Error AsCreateError(Common::Error error) {
  if (error.Code() != FileError::kOpen) return error;
  Common::Error e = MakeFileError(FileError::kCreate, MV_SITE("Create"));
  e.SetReason(error);
  return e;
}

// Makes the rename itself durable. A file system that cannot sync directories (EINVAL)
// has nothing to sync.
Common::Error SyncDirectory(const std::string& path) {
  Common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return MakePosixFileError(FileError::kWrite, path.c_str(), nullptr, MV_SITE("Commit"));
  if (fsync(fd.get()) != 0 && errno != EINVAL) {
    return MakePosixFileError(FileError::kWrite, path.c_str(), nullptr, MV_SITE("Commit"));
  }
  return Common::Error();
}

}  // namespace

FileReplacement::FileReplacement(rio_dir& dir, Common::String name)
    : dir_(dir), name_(std::move(name)), tempName_(name_ + u".tmp") {}

std::string FileReplacement::SystemPath(const Common::String& name) const {
  const char16_t* dir = dir_.GetDirPath();
  if (dir == nullptr) return std::string();
  return ToSystemFileName(Common::String(dir) + name);
}

Common::Error FileReplacement::Create(ReplacementMode mode, std::unique_ptr<rio_file>& file) {
  const std::string temp = SystemPath(tempName_);
  if (temp.empty()) return MakeFileError(FileError::kCreate, MV_SITE("Create"));
  // Only this writer uses the name, so what stands there was left by one that died.
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
    return MakePosixFileError(FileError::kCreate, temp.c_str(), nullptr, MV_SITE("Create"));
  }
  std::unique_ptr<posix_file> created(OpenPosixFile(
      dir_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, true, mode.bits & 07777));
  if (created == nullptr) return AsCreateError(dir_.TakeLastError());
  if (mode.exact && fchmod(created->Descriptor(), mode.bits & 07777) != 0) {
    Common::Error e =
        MakePosixFileError(FileError::kAccessDenied, temp.c_str(), nullptr, MV_SITE("Create"));
    created.reset();
    Discard();
    return e;
  }
  file = std::move(created);
  return Common::Error();
}

Common::Error FileReplacement::Commit() {
  dir_.ClearLastError();
  dir_.Rename(tempName_.c_str(), name_.c_str());
  if (Common::Error e = dir_.TakeLastError()) return e;
  return SyncDirectory(SystemPath(Common::String()));
}

void FileReplacement::Discard() {
  dir_.Remove(tempName_.c_str());
  dir_.ClearLastError();
}

}  // namespace FileUtils
