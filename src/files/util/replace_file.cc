#include "files/util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "core/linux/unique_fd.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_file.h"

namespace FileUtils {
namespace {

constexpr const char* kSource = "core/file/replace_file";

// The system path of a name of a POSIX directory; empty for another kind of directory.
std::string PathIn(rio_dir& dir, const Common::String& name) {
  const char16_t* path = dir.GetDirPath();
  return path != nullptr ? ToSystemFileName(Common::String(path) + name) : std::string();
}

// The directory's own Create reports an open that failed for no narrower reason as a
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

Common::Error CreateFileExclusive(rio_dir& dir, const Common::String& name, CreationMode mode,
                                  std::unique_ptr<rio_file>& file) {
  const std::string path = PathIn(dir, name);
  if (path.empty()) return MakeFileError(FileError::kCreate, MV_SITE("Create"));
  std::unique_ptr<posix_file> created(OpenPosixFile(
      dir, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, true, mode.bits & 07777));
  if (created == nullptr) return AsCreateError(dir.TakeLastError());
  if (mode.exact && fchmod(created->Descriptor(), mode.bits & 07777) != 0) {
    Common::Error e =
        MakePosixFileError(FileError::kAccessDenied, path.c_str(), nullptr, MV_SITE("Create"));
    created.reset();
    unlink(path.c_str());
    return e;
  }
  file = std::move(created);
  return Common::Error();
}

Common::Error CreateFileWhole(rio_dir& dir, const Common::String& name, CreationMode mode,
                              const void* data, std::uint64_t size) {
  static std::atomic<unsigned> serial{0};
  const std::string own = ".new." + std::to_string(getpid()) + "." + std::to_string(++serial);
  const Common::String tempName = name + Common::String(own.begin(), own.end());
  std::unique_ptr<rio_file> file;
  if (Common::Error e = CreateFileExclusive(dir, tempName, mode, file)) return e;
  const std::string temp = PathIn(dir, tempName);
  const std::string path = PathIn(dir, name);
  std::uint64_t done = 0;
  if (size != 0) file->Write(data, size, done);
  if (!file->Failed() && done == size) file->Flush();
  Common::Error e = file->TakeLastError();
  file.reset();
  // Named after the file that was to be made: the temporary name means nothing to a reader.
  if (!e && done != size) e = MakeFileError(FileError::kDiskFull, MV_SITE("Create"), path.c_str());
  if (!e && link(temp.c_str(), path.c_str()) != 0) {
    e = MakePosixFileError(FileError::kCreate, path.c_str(), nullptr, MV_SITE("Create"));
  }
  unlink(temp.c_str());
  if (e) return e;
  return SyncDirectory(PathIn(dir, Common::String()));
}

FileReplacement::FileReplacement(rio_dir& dir, Common::String name)
    : dir_(dir), name_(std::move(name)), tempName_(name_ + u".tmp") {}

Common::Error FileReplacement::Create(CreationMode mode, std::unique_ptr<rio_file>& file) {
  const std::string temp = PathIn(dir_, tempName_);
  if (temp.empty()) return MakeFileError(FileError::kCreate, MV_SITE("Create"));
  // Only this writer uses the name, so what stands there was left by one that died.
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
    return MakePosixFileError(FileError::kCreate, temp.c_str(), nullptr, MV_SITE("Create"));
  }
  return CreateFileExclusive(dir_, tempName_, mode, file);
}

Common::Error FileReplacement::Commit() {
  dir_.ClearLastError();
  dir_.Rename(tempName_.c_str(), name_.c_str());
  if (Common::Error e = dir_.TakeLastError()) return e;
  return SyncDirectory(PathIn(dir_, Common::String()));
}

void FileReplacement::Discard() {
  dir_.Remove(tempName_.c_str());
  dir_.ClearLastError();
}

}  // namespace FileUtils
