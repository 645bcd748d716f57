// A source and a restore directory under one temporary directory, the two control
// requests of a POSIX directory as one call each, what a test compares of an entry, and
// the rerun of the root cases inside the sandbox.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <ostream>
#include <string>

#include "files/backup/backup_stream.h"
#include "files/iface/dir.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "memory_streams.h"
#include "support/temp_dir.h"

namespace backup_test {

std::unique_ptr<rio_dir> OpenDirAt(const std::string& path);
// lstat of `path`; st_mode 0 when it does not exist.
struct stat Lstat(const std::string& path);
bool Exists(const std::string& path);
// The names in a directory, sorted, "." and ".." left out.
std::vector<std::string> Names(const std::string& dir);
// Modification time in milliseconds, of the entry itself.
std::int64_t MtimeMs(const std::string& path);
void SetMtimeMs(const std::string& path, std::int64_t ms);
// Sets a user attribute; false when the file system does not keep them.
bool SetUserXattr(const std::string& path, const std::string& name, const std::string& value);
std::string GetXattrText(const std::string& path, const std::string& name, bool& present);

// What a restore must leave as it was: the entry's type and permission bits, owner, link
// count, inode and (for a regular file) contents.
struct EntryState {
  mode_t mode = 0;  // 0: nothing there
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
  ino_t inode = 0;
  std::string contents;

  bool operator==(const EntryState& other) const = default;
};
EntryState StateOf(const std::string& path);
std::ostream& operator<<(std::ostream& out, const EntryState& state);

// A POSIX directory that cannot set owners, to ask the question a restore asks then.
class OwnerRefusingDir : public posix_dir {
 public:
  using posix_dir::posix_dir;
  void SetUnixOwnerOf(int, const char*, std::uint32_t, std::uint32_t) override {
    SetLastError(MakeFileError(FileError::kAccessDenied, MV_ERROR_SITE("SetUnixOwnerOf")));
  }
};

// Runs the case `filter` (a GoogleTest filter) of this binary in the sandbox; its skip is
// the calling test's skip, with the reason.
void RunSandboxChild(const std::string& filter);

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // BKUP of `name` in the source directory ("" for the directory itself).
  Common::Error Backup(const std::string& name, MemorySink& sink, std::uint32_t flags = 0,
                       BackupCallback* callback = nullptr);
  // RSTR of `name` in the restore directory (or `dir`).
  Common::Error Restore(const std::u16string& name, RestoreSource& source, std::uint32_t flags = 0,
                        BackupCallback* callback = nullptr, rio_dir* dir = nullptr);
  Common::Error Restore(const std::string& name, RestoreSource& source, std::uint32_t flags = 0,
                        BackupCallback* callback = nullptr, rio_dir* dir = nullptr);

  std::string Src(const std::string& name) const { return src_ + "/" + name; }
  std::string Dst(const std::string& name) const { return dst_ + "/" + name; }

  test_support::TempDir temp_;
  std::string src_;
  std::string dst_;
};

}  // namespace backup_test
