#include "config/registry/file_accessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "config/registry/reg_errors.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_file.h"
#include "files/util/replace_file.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegToolsSource;
}  // namespace

namespace Common::Registry {
namespace {

// A writer renames its new file over the one it locked; a waiter that then gets the lock
// holds it on the replaced file and must open the path again. Each round means another
// writer finished, so this bound is only a guard against a file swapped without end.
constexpr int kMaxLockRounds = 10000;

enum class Identity { kSame, kReplaced, kFailed };

// Whether `file` (still) is the regular file `path` names. Files of other kinds than the
// POSIX one cannot be told and count as the same.
Identity CheckIdentity(file_object& file, const std::string& path, std::uint32_t& mode,
                       Common::Error& error) {
  auto* posix = dynamic_cast<posix_file*>(&file);
  if (posix == nullptr) return Identity::kSame;
  struct stat own {};
  if (fstat(posix->Descriptor(), &own) != 0) {
    error = MakePosixFileError(FileError::kOpen, path.c_str(), nullptr, MV_SITE("Lock"));
    return Identity::kFailed;
  }
  if (!S_ISREG(own.st_mode)) {
    // A directory or device listed beside the files is no registry file.
    error = MakeFileError(FileError::kOpen, MV_SITE("Lock"), path.c_str());
    return Identity::kFailed;
  }
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return Identity::kReplaced;
    error = MakePosixFileError(FileError::kOpen, path.c_str(), nullptr, MV_SITE("Lock"));
    return Identity::kFailed;
  }
  if (named.st_dev != own.st_dev || named.st_ino != own.st_ino) return Identity::kReplaced;
  mode = static_cast<std::uint32_t>(own.st_mode & 07777);
  return Identity::kSame;
}

// Takes the lock; a file system without locks (0x4000E) leaves the file unlocked.
Common::Error LockResult(file_object& file) {
  Common::Error e = file.TakeLastError();
  if (e.Code() == FileError::kNotSupported) return Common::Error();
  return e;
}

Common::Error TakeLock(ri_file& file) {
  file.LockShared(0, 1, true);
  return LockResult(file);
}

Common::Error TakeLock(rio_file& file) {
  file.LockExclusive(0, 1, true);
  return LockResult(file);
}

// Registry files are opened without following a link and without waiting: a FIFO or a
// device at the path must not block every run that reads the registry.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
constexpr int kWriteFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;

// Anything but a regular file is no registry file; it is refused before it is locked or
// read.
Common::Error RefuseIrregular(file_object& file, const std::string& path) {
  auto* posix = dynamic_cast<posix_file*>(&file);
  struct stat info {};
  if (posix == nullptr || fstat(posix->Descriptor(), &info) != 0) {
    return MakePosixFileError(FileError::kOpen, path.c_str(), nullptr, MV_SITE("Lock"));
  }
  if (!S_ISREG(info.st_mode)) return MakeFileError(FileError::kOpen, MV_SITE("Lock"), path.c_str());
  return Common::Error();
}

Common::Error TooManyRounds(const std::string& path) {
  return MakeFileError(FileError::kLockFailed, MV_SITE("Lock"), path.c_str());
}

}  // namespace

CommonFileAccessor::CommonFileAccessor(std::unique_ptr<rio_dir> dir, Common::String name)
    : dir_(std::move(dir)), name_(std::move(name)) {}

Common::String CommonFileAccessor::Path() {
  const char16_t* dir = dir_->GetDirPath();
  return (dir != nullptr ? Common::String(dir) : Common::String()) + name_;
}

Common::Error CommonFileAccessor::LockShared(std::unique_ptr<ri_file>& file) {
  const std::string path = ToSystemFileName(Path());
  for (int round = 0; round < kMaxLockRounds; ++round) {
    std::unique_ptr<ri_file> f(OpenPosixFile(*dir_, path.c_str(), kReadFlags, true, 0));
    if (f == nullptr) return dir_->TakeLastError();
    Common::Error e = RefuseIrregular(*f, path);
    if (e) return e;
    e = TakeLock(*f);
    if (e) return e;
    std::uint32_t mode = 0;
    const Identity identity = CheckIdentity(*f, path, mode, e);
    if (identity == Identity::kFailed) return e;
    if (identity == Identity::kSame) {
      file = std::move(f);
      return Common::Error();
    }
  }
  return TooManyRounds(path);
}

// Opens the file read-write, creating it when missing. It is never truncated: a file that
// appears between the two steps is another writer's finished work.
rio_file* CommonFileAccessor::OpenOrCreate(Common::Error& error) {
  error = RefuseSharedDirectory();
  if (error) return nullptr;
  const std::string path = ToSystemFileName(Path());
  std::unique_ptr<rio_file> f(OpenPosixFile(*dir_, path.c_str(), kWriteFlags, true, 0));
  if (f == nullptr) {
    error = dir_->TakeLastError();
    if (error.Code() != FileError::kNotFound) return nullptr;
    f.reset(OpenPosixFile(*dir_, path.c_str(), kWriteFlags | O_CREAT, true, 0644));
    if (f == nullptr) {
      error = dir_->TakeLastError();
      return nullptr;
    }
  }
  error = RefuseIrregular(*f, path);
  return error ? nullptr : f.release();
}

Common::Error CommonFileAccessor::RefuseSharedDirectory() {
  const char16_t* dir = dir_->GetDirPath();
  const std::string path = ToSystemFileName(dir != nullptr ? Common::String(dir) : u".");
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return MakePosixFileError(FileError::kOpen, path.c_str(), nullptr, MV_SITE("Lock"));
  }
  // Others who may write into the directory could plant or swap the names a write-back
  // uses; nothing is written there.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return MakeFileError(FileError::kAccessDenied, MV_SITE("Lock"), path.c_str());
  }
  return Common::Error();
}

Common::Error CommonFileAccessor::CreateIfMissing(const void* data, std::uint64_t size) {
  if (Common::Error e = RefuseSharedDirectory()) return e;
  const std::string path = ToSystemFileName(Path());
  std::unique_ptr<rio_file> existing(OpenPosixFile(*dir_, path.c_str(), kWriteFlags, true, 0));
  if (existing != nullptr) return RefuseIrregular(*existing, path);
  Common::Error e = dir_->TakeLastError();
  if (e.Code() != FileError::kNotFound) return e;
  e = FileUtils::CreateFileWhole(*dir_, name_, FileUtils::CreationMode::LessUmask(0644), data,
                                 size);
  // A file another writer made meanwhile is as good.
  return e.Code() == FileError::kExists ? Common::Error() : e;
}

Common::Error CommonFileAccessor::LockExclusive(std::unique_ptr<rio_file>& file) {
  const std::string path = ToSystemFileName(Path());
  for (int round = 0; round < kMaxLockRounds; ++round) {
    Common::Error e;
    std::unique_ptr<rio_file> f(OpenOrCreate(e));
    if (f == nullptr) return e;
    e = TakeLock(*f);
    if (e) return e;
    std::uint32_t mode = 0;
    const Identity identity = CheckIdentity(*f, path, mode, e);
    if (identity == Identity::kFailed) return e;
    if (identity == Identity::kSame) {
      mode_ = mode;
      file = std::move(f);
      return Common::Error();
    }
  }
  return TooManyRounds(path);
}

Common::Error CommonFileAccessor::CreateTempFile(std::unique_ptr<ro_file>& file) {
  // The replacement keeps the permissions an administrator gave the file; a left-over
  // temporary file must not lend it its own.
  const FileUtils::CreationMode mode =
      mode_ != 0 ? FileUtils::CreationMode::Exact(mode_) : FileUtils::CreationMode::LessUmask(0644);
  std::unique_ptr<rio_file> created;
  Common::Error e = FileUtils::FileReplacement(*dir_, name_).Create(mode, created);
  if (!e) file = std::move(created);
  return e;
}

Common::Error CommonFileAccessor::CommitTempFile() {
  return FileUtils::FileReplacement(*dir_, name_).Commit();
}

void CommonFileAccessor::RemoveTempFile() { FileUtils::FileReplacement(*dir_, name_).Discard(); }

Common::Error CommonFileAccessor::KeepAside(Common::String& keptAs) {
  for (int n = 0; n < 1000; ++n) {
    Common::String candidate = name_ + u".bad";
    if (n != 0) {
      const std::string digits = std::to_string(n);
      candidate.push_back(u'.');
      candidate.append(digits.begin(), digits.end());
    }
    std::unique_ptr<i_dir::iterator> existing(dir_->GetIterator(candidate.c_str()));
    const Common::Error probe = dir_->TakeLastError();
    if (existing != nullptr) continue;
    if (probe && probe.Code() != FileError::kNotFound) return probe;
    // A second name keeps the path naming the file until the commit replaces it: a
    // writer arriving meanwhile would otherwise create and lock a file of its own, and
    // a writer killed in between would leave no file at all.
    const std::string path = ToSystemFileName(Path());
    const std::string aside = ToSystemFileName(Path() + candidate.substr(name_.size()));
    if (link(path.c_str(), aside.c_str()) == 0) {
      keptAs = candidate;
      return Common::Error();
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: moving the file aside is all that is left.
    dir_->Rename(name_.c_str(), candidate.c_str());
    Common::Error e = dir_->TakeLastError();
    if (!e) keptAs = candidate;
    return e;
  }
  const std::string path = ToSystemFileName(Path());
  return MakeFileError(FileError::kExists, MV_SITE("KeepAside"), path.c_str());
}

}  // namespace Common::Registry
