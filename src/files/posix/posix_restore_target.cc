#include "files/posix/posix_restore_target.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "core/linux/system_paths.h"
#include "files/iface/file_errors.h"
#include "files/linux/safe_open.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/unix/posix_backup";

// Temporary names tried before the restore gives up on a directory full of them.
constexpr int kNameAttempts = 16;

std::string TemporaryName() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static std::atomic<std::uint64_t> counter{0};
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(getpid()) << 32) ^ counter.fetch_add(1);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string name = ".restore-";
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kDigits[bits & 0xF];
  return name;
}

// The directory's path without its trailing '/': a trailing '/' would follow a link there.
std::string DirectoryPath(const char16_t* dirPath) {
  std::string path = ToSystemFileName(Common::String(dirPath != nullptr ? dirPath : u""));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The umask of the process without changing it (umask(2) would, for every thread); -1 when
// it cannot be read.
int CurrentUmask() {
  std::string status;
  if (ReadSmallRegularFile(Common::GetSystemPath(Common::SystemPath::kProcSelfStatus), 1 << 16,
                           status) != 0) {
    return -1;
  }
  const std::size_t at = status.find("\nUmask:");
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long value = std::strtol(status.c_str() + at + 7, &end, 8);
  return end != status.c_str() + at + 7 && value >= 0 && value <= 0777 ? static_cast<int>(value)
                                                                       : -1;
}

// The open or creation failure of the restored file, as the directory's Create reports it.
void StoreCreateError(file_object& errors, const std::string& path, Common::Error cause) {
  if (cause.Code() != FileError::kOpen && cause.Failed()) {
    errors.SetLastError(std::move(cause));
    return;
  }
  Common::Error e = MakeFileError(FileError::kCreate, MV_SITE("Create"), path.c_str());
  e.SetReason(cause);
  errors.SetLastError(e);
}

}  // namespace

// The directory is opened here, before the first stream: whatever happens to its path
// later, the restore stays in the directory it was given.
PosixRestoreTarget::PosixRestoreTarget(posix_dir& dir, const char16_t* dirPath, Common::String name)
    : RestoreTarget(dir, std::move(name)), posixDir_(dir) {
  Common::String full(dirPath != nullptr ? dirPath : u"");
  full += Name();
  path_ = ToSystemFileName(full);
  systemName_ = ToSystemFileName(Name());
  const std::string directory = DirectoryPath(dirPath);
  dirFd_.reset(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd_) {
    dirError_ = MakePosixFileError(FileError::kOpen, directory.c_str(), nullptr, MV_SITE("Open"));
  }
}

PosixRestoreTarget::~PosixRestoreTarget() { Close(); }

void PosixRestoreTarget::StoreError(std::uint32_t code, const Common::ErrorSite& site) {
  posixDir_.SetLastError(MakePosixFileError(code, path_.c_str(), nullptr, site));
}

bool PosixRestoreTarget::NameAllows(bool regularMayStay) {
  if (!dirFd_) {
    posixDir_.SetLastError(dirError_);
    return false;
  }
  if (systemName_.empty()) {
    posixDir_.SetLastError(MakeFileError(FileError::kCreate, MV_SITE("MayCreate")));
    return false;
  }
  struct stat st {};
  if (fstatat(dirFd_.get(), systemName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    StoreError(FileError::kCreate, MV_SITE("MayCreate"));
    return false;
  }
  if (regularMayStay && S_ISREG(st.st_mode)) return true;
  if (!regularMayStay) {
    errno = EEXIST;
    StoreError(FileError::kCreate, MV_SITE("MayCreate"));
    return false;
  }
  // A restored file replaces a regular file only: a link or a directory there is refused
  // as opening it for writing would be, anything else as no regular file.
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EISDIR;
    StoreCreateError(posixDir_, path_,
                     MakePosixFileError(FileError::kOpen, path_.c_str(), nullptr, MV_SITE("Open")));
    return false;
  }
  errno = EINVAL;
  StoreError(FileError::kCreate, MV_SITE("Create"));
  return false;
}

template <typename Make>
bool PosixRestoreTarget::MakeUnderTemporaryName(Make make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName();
    if (make(name)) {
      temporaryName_ = std::move(name);
      return true;
    }
    if (posixDir_.LastError().Code() != FileError::kExists) return false;
  }
  return false;
}

bool PosixRestoreTarget::HoldMade(mode_t type) {
  held_.reset(openat(dirFd_.get(), temporaryName_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  const bool examined = held_ && fstat(held_.get(), &st) == 0;
  if (examined && (st.st_mode & S_IFMT) == type && st.st_uid == geteuid() && st.st_nlink == 1) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
  }
  // Swapped before it could be held: what is there now is not this restore's to change or
  // remove, and what it made is no longer at hand.
  if (examined) errno = EINVAL;
  StoreError(FileError::kCreate, MV_SITE("MayCreate"));
  held_.reset();
  temporaryName_.clear();
  return false;
}

bool PosixRestoreTarget::StillAtTemporaryName() const {
  struct stat st {};
  return !temporaryName_.empty() &&
         fstatat(dirFd_.get(), temporaryName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == device_ && st.st_ino == inode_;
}

ro_file* PosixRestoreTarget::CreateOutputFile() {
  if (!NameAllows(true)) return nullptr;
  posix_file* file = nullptr;
  MakeUnderTemporaryName([&](const std::string& name) {
    // Private to its owner until the entry's mode is applied.
    file = OpenPosixFileAt(posixDir_, dirFd_.get(), name.c_str(), path_.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, false, 0600);
    return file != nullptr;
  });
  struct stat st {};
  if (file != nullptr && fstat(file->Descriptor(), &st) != 0) {
    StoreError(FileError::kCreate, MV_SITE("Create"));
    delete file;
    unlinkat(dirFd_.get(), temporaryName_.c_str(), 0);
    temporaryName_.clear();
    return nullptr;
  }
  if (file == nullptr) {
    StoreCreateError(posixDir_, path_, posixDir_.TakeLastError());
    return nullptr;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  replaces_ = true;
  return file;
}

// A directory already at the name is the one restored, as long as it is a directory
// itself: a link at the name would lead what is restored into it elsewhere.
void PosixRestoreTarget::CreateDirectory() {
  if (!dirFd_) {
    posixDir_.SetLastError(dirError_);
    return;
  }
  if (systemName_.empty()) {
    posixDir_.SetLastError(MakeFileError(FileError::kCreate, MV_SITE("CreateDir")));
    return;
  }
  posixDir_.ClearLastError();
  const bool made = mkdirat(dirFd_.get(), systemName_.c_str(), 0755) == 0;
  if (!made && errno != EEXIST) {
    StoreError(FileError::kCreate, MV_SITE("CreateDir"));
    return;
  }
  held_.reset(
      openat(dirFd_.get(), systemName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (held_) return;
  if (!made) errno = EEXIST;
  StoreError(FileError::kCreate, MV_SITE("CreateDir"));
}

void PosixRestoreTarget::CreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                                    std::uint32_t minor) {
  if (!NameAllows(false)) return;
  // Private to its owner until the entry's mode is applied.
  const bool made = MakeUnderTemporaryName([&](const std::string& name) {
    posixDir_.CreateDeviceNodeAt(dirFd_.get(), name.c_str(), path_.c_str(), fileType, mode & 0600,
                                 major, minor);
    return !posixDir_.Failed();
  });
  if (!made) return;
  const mode_t types[] = {S_IFREG, S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK};
  HoldMade(types[fileType]);
}

void PosixRestoreTarget::CreateSymLink(const char16_t* linkTarget) {
  if (!NameAllows(false)) return;
  const bool made = MakeUnderTemporaryName([&](const std::string& name) {
    posixDir_.CreateSymLinkAt(dirFd_.get(), name.c_str(), path_.c_str(), linkTarget);
    return !posixDir_.Failed();
  });
  if (made) HoldMade(S_IFLNK);
}

int PosixRestoreTarget::EntryDescriptor() {
  if (auto* file = dynamic_cast<posix_file*>(Output())) return file->Descriptor();
  return held_.get();
}

void PosixRestoreTarget::ApplyOwner(std::uint32_t uid, std::uint32_t gid) {
  posixDir_.SetUnixOwnerOf(EntryDescriptor(), path_.c_str(), uid, gid);
}

void PosixRestoreTarget::ApplyMode(std::uint32_t mode) {
  posixDir_.SetUnixPermissionsOf(EntryDescriptor(), path_.c_str(), mode);
}

Common::Error PosixRestoreTarget::SetTimes(std::int64_t writeTime, std::int64_t secondTime,
                                           std::int64_t accessTime) {
  if (Output() != nullptr) return RestoreTarget::SetTimes(writeTime, secondTime, accessTime);
  posixDir_.SetTimesOf(EntryDescriptor(), path_.c_str(), writeTime, accessTime);
  return posixDir_.TakeLastError();
}

// A new file without a mode of its own gets the directory's default one (0644 under the
// umask), which it was kept from while it was written.
void PosixRestoreTarget::FinishMode(bool modeApplied) {
  auto* file = dynamic_cast<posix_file*>(Output());
  if (modeApplied || file == nullptr) return;
  const int mask = CurrentUmask();
  if (mask < 0) return;
  if (fchmod(file->Descriptor(), static_cast<mode_t>(0644 & ~mask)) != 0) {
    Fail(MakePosixFileError(FileError::kAccessDenied, path_.c_str(), nullptr,
                            MV_SITE("SetUnixPermissions")));
  }
}

// Where the file system cannot rename without replacing, a second name and the removal of
// the first do the same: the link fails when the name is taken.
bool PosixRestoreTarget::MoveWithoutReplacing() {
  const int dir = dirFd_.get();
  const char* from = temporaryName_.c_str();
  if (renameat2(dir, from, dir, systemName_.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (linkat(dir, from, dir, systemName_.c_str(), 0) != 0) return false;
  unlinkat(dir, from, 0);
  return true;
}

// The temporary name is looked at first: an entry another user put under it instead is
// not moved to the name.
void PosixRestoreTarget::PutInPlace() {
  if (temporaryName_.empty()) return;  // a directory is made at its name
  if (!StillAtTemporaryName()) {
    errno = ENOENT;
    StoreError(FileError::kRename, MV_SITE("Rename"));
    return;
  }
  const bool moved = replaces_ ? renameat(dirFd_.get(), temporaryName_.c_str(), dirFd_.get(),
                                          systemName_.c_str()) == 0
                               : MoveWithoutReplacing();
  if (!moved) {
    StoreError(FileError::kRename, MV_SITE("Rename"));
    return;
  }
  temporaryName_.clear();
}

void PosixRestoreTarget::RemoveEntry() {
  if (StillAtTemporaryName()) unlinkat(dirFd_.get(), temporaryName_.c_str(), 0);
  temporaryName_.clear();
}
