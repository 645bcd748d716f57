#include <fcntl.h>

#include "config/security/file_lock_impl.h"
#include "files/iface/dir.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/util/replace_file.h"

namespace FileUtils {
namespace {

constexpr const char* kSource = "enterprise/common/file_utils/source/file_lock";

// The directory of the path and the path's last component.
struct LockFileDir {
  std::unique_ptr<rio_dir> dir;
  const char16_t* name = nullptr;
};

LockFileDir OpenLockFileDir(const Common::String& path) {
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  LockFileDir parent;
  parent.name = path.c_str();
  parent.dir.reset(cwd->OpenParentDir(&parent.name));
  if (parent.dir == nullptr) throw cwd->TakeLastError();
  return parent;
}

// The lock file must be a regular file: a FIFO or a device put at its path would block
// every later run, a link would lock another file.
template <typename File>
std::unique_ptr<File> OpenLockFile(const Common::String& path, int flags, Common::Error& error) {
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  std::unique_ptr<File> file(
      OpenRegularPosixFile(*cwd, ToSystemFileName(path).c_str(), flags, true, 0));
  if (file == nullptr) error = cwd->TakeLastError();
  return file;
}

void TakeLock(ri_file& file) { file.LockShared(0, 1, true); }
void TakeLock(rio_file& file) { file.LockExclusive(0, 1, true); }

// The opened lock file with its lock on byte 0; the error of the open or the lock is thrown.
template <typename File>
std::unique_ptr<File> Locked(const Common::String& path, int flags) {
  Common::Error error;
  std::unique_ptr<File> file = OpenLockFile<File>(path, flags, error);
  if (file == nullptr) throw error;
  TakeLock(*file);
  if (file->Failed()) throw file->TakeLastError();
  return file;
}

}  // namespace

FileLockHandle::FileLockHandle(Common::String path) : path_(std::move(path)) {
  LockFileDir parent = OpenLockFileDir(path_);
  // Another process may create the file between the two steps: then it is opened again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Common::Error e;
    if (OpenLockFile<o_file>(path_, O_WRONLY, e) != nullptr) return;
    if (!Common::ChainHoldsCode(e, FileError::kNotFound)) throw e;
    std::unique_ptr<rio_file> created;
    e = CreateFileExclusive(*parent.dir, parent.name, CreationMode::Exact(0600), created);
    if (!e) return;
    if (e.Code() != FileError::kExists) throw e;
  }
  throw MakeFileError(FileError::kCreate, MV_SITE("FileLockHandle"));
}

FileReadLock::FileReadLock(const FileLockHandle& handle) {
  file_ = Locked<ri_file>(handle.Path(), O_RDONLY);
}

FileWriteLock::FileWriteLock(const FileLockHandle& handle) {
  file_ = Locked<rio_file>(handle.Path(), O_RDWR);
}

}  // namespace FileUtils
