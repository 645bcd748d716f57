#include "config/security/file_lock_impl.h"
#include "files/iface/dir.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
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

void TakeLock(ri_file& file) { file.LockShared(0, 1, true); }
void TakeLock(rio_file& file) { file.LockExclusive(0, 1, true); }

// The opened lock file with its lock on byte 0; the error of the open or the lock is thrown.
template <typename File>
std::unique_ptr<File> Locked(File* opened, rio_dir& dir) {
  if (opened == nullptr) throw dir.TakeLastError();
  std::unique_ptr<File> file(opened);
  TakeLock(*file);
  if (file->Failed()) throw file->TakeLastError();
  return file;
}

}  // namespace

FileLockHandle::FileLockHandle(Common::String path) : path_(std::move(path)) {
  LockFileDir parent = OpenLockFileDir(path_);
  // Another process may create the file between the two steps: then it is opened again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<o_file> existing(parent.dir->OpenO(parent.name, true));
    if (existing != nullptr) return;
    Common::Error e = parent.dir->TakeLastError();
    if (!Common::ChainHoldsCode(e, FileError::kNotFound)) throw e;
    std::unique_ptr<rio_file> created;
    e = CreateFileExclusive(*parent.dir, parent.name, CreationMode::Exact(0600), created);
    if (!e) return;
    if (e.Code() != FileError::kExists) throw e;
  }
  throw MakeFileError(FileError::kCreate, MV_SITE("FileLockHandle"));
}

FileReadLock::FileReadLock(const FileLockHandle& handle) {
  LockFileDir parent = OpenLockFileDir(handle.Path());
  file_ = Locked(parent.dir->OpenI(parent.name, true), *parent.dir);
}

FileWriteLock::FileWriteLock(const FileLockHandle& handle) {
  LockFileDir parent = OpenLockFileDir(handle.Path());
  file_ = Locked(parent.dir->OpenIO(parent.name, true), *parent.dir);
}

}  // namespace FileUtils
