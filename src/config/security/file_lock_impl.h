// The locks of a protected file set: POSIX record locks on byte 0 of its "<name>.seclock"
// file, taken through the process-wide range-lock table, so that writers and readers in
// different processes and threads order themselves. A lock is held from construction to
// destruction; the waits have no time-out.
//
//   FileUtils::FileLockHandle handle(u"/var/lib/sb/MOK.seclock");  // the file exists now
//   FileUtils::FileWriteLock lock(handle);                          // exclusive
#pragma once

#include <memory>

#include "core/base/non_copyable.h"
#include "core/text/common_string.h"
#include "files/iface/file.h"

namespace FileUtils {

class FileLockHandle : public Common::NonCopyable {
 public:
  // Creates the lock file when missing: empty, readable and writable by its owner only,
  // whatever the umask. Throws the file layer's error otherwise.
  explicit FileLockHandle(Common::String path);
  virtual ~FileLockHandle() = default;
  const Common::String& Path() const { return path_; }

 private:
  Common::String path_;
};

class FileReadLock : public Common::NonCopyable {
 public:
  explicit FileReadLock(const FileLockHandle& handle);  // shared; throws
 private:
  std::unique_ptr<ri_file> file_;
};

class FileWriteLock : public Common::NonCopyable {
 public:
  explicit FileWriteLock(const FileLockHandle& handle);  // exclusive; throws
 private:
  std::unique_ptr<rio_file> file_;
};

}  // namespace FileUtils
