// Access to one registry file for its file item: reading under a shared lock, and the
// write-back under an exclusive lock through a temporary file renamed over the file.
// The locks are byte-range locks on the file's first byte, so they exclude each other
// between processes and between registry trees of one process.
//
//   std::unique_ptr<rio_file> locked;
//   if (!accessor.LockExclusive(locked)) { ...CreateTempFile, write, CommitTempFile... }
#pragma once

#include <cstdint>
#include <memory>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "files/iface/dir.h"

namespace Common::Registry {

class FileAccessor {
 public:
  FileAccessor() = default;
  FileAccessor(const FileAccessor&) = delete;
  FileAccessor& operator=(const FileAccessor&) = delete;
  virtual ~FileAccessor() = default;

  // Creates the file holding `size` bytes of `data` when it does not exist (an existing
  // one is left alone): the bytes are written and synced under a name of their own first,
  // so that a full disk or a kill leaves no file rather than a short one.
  virtual Common::Error CreateIfMissing(const void* data, std::uint64_t size) = 0;
  // The file open for reading with a shared lock held; 0x40011 when it does not exist.
  // A link, or anything but a regular file, at the path is refused at once.
  virtual Common::Error LockShared(std::unique_ptr<ri_file>& file) = 0;
  // The file open for reading and writing with the exclusive lock held, created empty
  // when missing. The lock is always on the file the path names at that moment. Refused
  // like LockShared, and in a directory that others than its owner may write into.
  virtual Common::Error LockExclusive(std::unique_ptr<rio_file>& file) = 0;
  // The temporary file beside the file, empty, with the mode of the locked file.
  virtual Common::Error CreateTempFile(std::unique_ptr<ro_file>& file) = 0;
  // Renames the temporary file over the file.
  virtual Common::Error CommitTempFile() = 0;
  virtual void RemoveTempFile() = 0;
  // Gives the file a second, unused name beside it ("<name>.bad", "<name>.bad.1", ...);
  // the path still names it until CommitTempFile replaces it.
  virtual Common::Error KeepAside(Common::String& keptAs) = 0;
  // The file's path, for error texts.
  virtual Common::String Path() = 0;
};

// The accessor over a file of a directory.
class CommonFileAccessor final : public FileAccessor {
 public:
  CommonFileAccessor(std::unique_ptr<rio_dir> dir, Common::String name);

  Common::Error CreateIfMissing(const void* data, std::uint64_t size) override;
  Common::Error LockShared(std::unique_ptr<ri_file>& file) override;
  Common::Error LockExclusive(std::unique_ptr<rio_file>& file) override;
  Common::Error CreateTempFile(std::unique_ptr<ro_file>& file) override;
  Common::Error CommitTempFile() override;
  void RemoveTempFile() override;
  Common::Error KeepAside(Common::String& keptAs) override;
  Common::String Path() override;

 private:
  rio_file* OpenOrCreate(Common::Error& error);
  // A directory others than its owner may write into is not written into.
  Common::Error RefuseSharedDirectory();

  std::unique_ptr<rio_dir> dir_;
  Common::String name_;
  std::uint32_t mode_ = 0;  // of the exclusively locked file; 0 when not known
};

}  // namespace Common::Registry
