// The iterators of posix_dir and its entry identifier. The listing iterator walks a
// directory with readdir(3), skipping "." and ".."; the self iterator stands on one path
// (an entry asked for by name or identifier, or the directory itself). Both answer
// status queries from lstat(2), so links are described, never followed.
//
//   std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
//   for (; it && !it->Failed(); it->Next()) Show(it->GetName(), it->GetType());
//   // it->LastError().Code() == 0x40002 at the normal end
//
// Texts handed out stay valid until the iterator moves or is destroyed.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/text/common_string.h"
#include "files/posix/posix_dir.h"

class posix_dir::stat_iterator : public i_dir::iterator {
 public:
  file_identifier* GetIdentifier() override;
  const char16_t* GetName() override;
  std::uint64_t GetSize() override;
  std::uint64_t GetAllocatedSize() override;
  std::uint32_t GetType() override;
  std::int64_t GetModificationTime() override;
  std::int64_t GetChangeTime() override;
  std::int64_t GetAccessTime() override;
  std::uint32_t GetUnixMode() override;
  bool IsHidden() override;
  std::uint32_t GetOwnerId() override;
  std::uint32_t GetGroupId() override;
  std::uint64_t GetLinkCount() override;
  std::uint32_t GetDeviceMajor() override;
  std::uint32_t GetDeviceMinor() override;
  std::uint64_t GetFileIndex() override;
  const char16_t* GetLinkTarget() override;

  // The entry's name in the system code page, or null.
  virtual const char* GetSystemName() = 0;
  // Fills the lstat data of the entry (or stores why it cannot).
  virtual void StatFile() = 0;
  // Fills the allocated size of the entry.
  virtual void AcquireAllocatedSize() = 0;

 protected:
  stat_iterator() = default;
  // The common lstat step; a link remembers its path for GetLinkTarget.
  void DoStat(const std::string& path);
  // Drops everything kept about the current entry.
  void ResetEntry();
  // StatFile, then whether the lstat data can answer.
  bool Stat();
  void StoreAllocatedSize();
  std::uint32_t TypeFromMode();

  struct stat st_ {};
  bool statValid_ = false;
  std::uint64_t allocated_ = 0;
  bool allocatedValid_ = false;

 private:
  Common::String name_;
  bool nameMade_ = false;
  Common::String linkTarget_;
  std::string linkPath_;
  int linkState_ = 0;  // 0 not read, 1 read, -1 readlink failed
};

class posix_dir::iterator final : public posix_dir::stat_iterator {
 public:
  // `dirPath` ends with '/'; takes over `stream` and moves to the first entry.
  iterator(std::string dirPath, DIR* stream);
  ~iterator() override;

  void Next() override;
  std::uint32_t GetType() override;
  const char* GetSystemName() override;
  void StatFile() override;
  void AcquireAllocatedSize() override;

 private:
  std::string dirPath_;
  DIR* stream_;
  struct dirent* record_ = nullptr;
};

class posix_dir::self_iterator final : public posix_dir::stat_iterator {
 public:
  // Reads the status of `fullPath` at once; a failure is the stored error.
  explicit self_iterator(std::string fullPath);

  void Next() override;
  const char* GetSystemName() override;
  void StatFile() override;
  void AcquireAllocatedSize() override;

 private:
  std::string fullPath_;
  std::string lastComponent_;
};

// The POSIX file_identifier: a name (UTF-16 and system code page) in one shared,
// counted block; clones share it. It names an entry only by name, resolved against
// whichever directory uses it.
class the_identifier final : public file_identifier {
 public:
  // Null without memory. `systemName` null: no system name.
  static the_identifier* Make(const char16_t* name, const char* systemName);
  ~the_identifier() override;
  the_identifier(const the_identifier&) = delete;
  the_identifier& operator=(const the_identifier&) = delete;

  file_identifier* Clone() const override;
  const char16_t* Name() const;
  const char* SystemName() const;  // null when none

  struct Block;

 private:
  explicit the_identifier(Block* block) : block_(block) {}
  Block* block_;
};
