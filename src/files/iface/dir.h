// The directory interfaces of the file object model: `i_dir` (read side) and `o_dir`
// (write side), their refinements `si_dir`, `ri_dir`, `ro_dir`, `rio_dir` (which narrow the
// types of the objects they open), the entry iterator `i_dir::iterator` and the entry token
// `file_identifier`. Names are UTF-16 (zero-terminated).
//
//   std::unique_ptr<rio_dir> dir(OpenCurrentDir());
//   const char16_t* name = path.c_str();
//   std::unique_ptr<rio_dir> parent(dir->OpenParentDir(&name));   // name -> last component
//   std::unique_ptr<ri_file> f(parent ? parent->OpenI(name, false) : nullptr);
//   if (!f) return parent ? parent->TakeLastError() : dir->TakeLastError();
//
// Every returned object is new and owned by the caller; null means failure and the reason
// is in the directory's stored error. A returned object may itself already hold an error.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "files/iface/file.h"

// File type codes reported by iterators and taken by CreateDeviceNode. Codes up to 127 are
// non-directory kinds, codes from 128 directory kinds.
namespace FileType {
inline constexpr std::uint32_t kRegular = 0;  // also anything not listed
inline constexpr std::uint32_t kCharDevice = 1;
inline constexpr std::uint32_t kBlockDevice = 2;
inline constexpr std::uint32_t kFifo = 3;
inline constexpr std::uint32_t kSocket = 4;
inline constexpr std::uint32_t kSymLink = 5;      // reported only
inline constexpr std::uint32_t kDirectory = 128;  // reported only
}  // namespace FileType

// Identifiers of OpenSpecialDir.
namespace SpecialDir {
inline constexpr std::uint32_t kVarLib = 143;
inline constexpr std::uint32_t kHome = 144;
inline constexpr std::uint32_t kUserHome = 145;
inline constexpr std::uint32_t kTmp = 149;
inline constexpr std::uint32_t kVarLog = 156;
}  // namespace SpecialDir

// Access rights: a first word the POSIX kind does not read, and the Unix permission bits.
struct AccessRights {
  std::uint32_t flags = 0;
  std::uint32_t mode = 0;
};

// A small token naming one entry of one directory kind; the issuing kind interprets it.
class file_identifier {
 public:
  virtual ~file_identifier() = default;
  // A new identifier for the same entry (caller owns), or null when out of memory.
  virtual file_identifier* Clone() const = 0;
};

class i_dir;

// Callback of directory change notification. Reference-counted: the creator holds the
// first reference; Release at zero destroys the object.
class dir_notification_callback {
 public:
  virtual void OnDirectoryChanged(i_dir& dir) = 0;
  void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
  }

 protected:
  virtual ~dir_notification_callback() = default;
  virtual void Destroy() noexcept { delete this; }

 private:
  std::atomic<std::uint64_t> refs_{1};
};

class i_dir : public virtual file_object {
 public:
  class iterator;

  ~i_dir() override = default;

  virtual i_file* OpenI(const char16_t* name, bool manualLock) = 0;
  virtual i_file* OpenI(iterator* it, bool manualLock) = 0;
  virtual i_file* OpenI(const file_identifier* id, bool manualLock) = 0;
  virtual i_dir* OpenDir(const char16_t* name) = 0;
  virtual i_dir* OpenDir(iterator* it) = 0;
  virtual i_dir* OpenDir(const file_identifier* id) = 0;
  // The directory of the path's last component; on success *path is advanced to it.
  virtual i_dir* OpenParentDir(const char16_t** path) = 0;
  // A second object for the same directory. Default: null.
  virtual i_dir* Duplicate() { return nullptr; }
  // Default: stores 0x4000E, null.
  virtual i_dir* OpenSpecialDir(std::uint32_t id);

  virtual iterator* GetIterator() = 0;                           // listing, on the first entry
  virtual iterator* GetIterator(const char16_t* name) = 0;       // on that one entry
  virtual iterator* GetIterator(const file_identifier* id) = 0;  // on that one entry
  virtual iterator* GetSelfIterator() = 0;                       // on the directory itself

  // UTF-16 path of the directory (kept by the object), or null. Default: null.
  virtual const char16_t* GetDirPath() { return nullptr; }
  // 0 same location, 1 the other lies inside this one, 2 unrelated.
  virtual int CompareLocation(i_dir* other) = 0;
  // Negative, 0 or positive.
  virtual int CompareIdentifiers(const file_identifier* a, const file_identifier* b) = 0;
  virtual std::uint32_t GetCapabilities() { return 0x89; }
  // Default: all three zeroed, stores 0x4000E.
  virtual void GetDriveSize(std::uint64_t& total, std::uint64_t& free, std::uint64_t& available);
  // Default: empty text when count > 0, stores 0x4000E.
  virtual void GetVolumeLabel(char16_t* buffer, std::size_t count);
  virtual bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }
  virtual char16_t GetSeparator() { return u'\\'; }
  virtual bool IsCaseSensitive() { return false; }
  // Watches the directory (null: stops watching). Default: stores 0x4000E.
  virtual void EnableNotification(dir_notification_callback* callback);
  virtual void RearmNotification() {}
  // A directory and identifier with links resolved. Default: OpenDir(".") and a clone of
  // the identifier (a kind without links resolves nothing); (null, null) on failure.
  virtual std::pair<i_dir*, file_identifier*> ResolveSymLinks(const file_identifier* id);
};

// Stands on one entry at a time; at the end of a listing Next stores 0x40002. Once it holds
// an error, Next does nothing more and queries answer the defaults.
class i_dir::iterator : public virtual file_object {
 public:
  ~iterator() override = default;
  virtual void Next() = 0;
  // New identifier of the entry (caller owns), or null.
  virtual file_identifier* GetIdentifier() = 0;
  // Texts stay valid until the iterator moves or is destroyed.
  virtual const char16_t* GetName() = 0;
  virtual const char16_t* GetShortName() { return nullptr; }
  virtual const char16_t* GetLongName() { return GetName(); }
  virtual std::uint64_t GetSize() = 0;
  virtual std::uint64_t GetAllocatedSize() { return GetSize(); }
  virtual std::uint32_t GetType() = 0;
  // Milliseconds since 1970-01-01 UTC; 0 when the kind has no such time.
  virtual std::int64_t GetModificationTime() { return 0; }
  virtual std::int64_t GetChangeTime() { return 0; }
  virtual std::int64_t GetCreationTime() { return 0; }
  virtual std::int64_t GetAccessTime() { return 0; }
  // All ones: not known.
  virtual std::uint32_t GetAttributes() { return 0xFFFFFFFFu; }
  virtual std::uint32_t GetUnixMode() { return 0xFFFFFFFFu; }
  virtual bool IsHidden() { return false; }
  virtual std::uint32_t GetOwnerId() { return 0xFFFFFFFFu; }
  virtual std::uint32_t GetGroupId() { return 0xFFFFFFFFu; }
  virtual std::uint64_t GetLinkCount() { return 1; }
  virtual std::uint32_t GetDeviceMajor() { return 0; }
  virtual std::uint32_t GetDeviceMinor() { return 0; }
  virtual std::uint64_t GetFileIndex() { return 0; }
  // UTF-16 target of a symbolic link as stored, or null.
  virtual const char16_t* GetLinkTarget() { return nullptr; }
};

class o_dir : public virtual file_object {
 public:
  ~o_dir() override = default;

  virtual o_file* OpenO(const char16_t* name, bool manualLock) = 0;
  virtual void Remove(const char16_t* name) = 0;
  virtual void Rename(const char16_t* name, const char16_t* newName) = 0;
  // Defaults of the optional operations: store 0x4000E.
  virtual void CreateHardLink(const char16_t* linkName, const char16_t* existingName);
  virtual void CreateSymLink(const char16_t* linkName, const char16_t* target);
  // rights null: the kind's default permissions.
  virtual void CreateDir(const char16_t* name, const AccessRights* rights) = 0;
  virtual void RemoveDir(const char16_t* name) = 0;
  virtual void SetAccessRights(const char16_t* name, const AccessRights* rights);
  virtual void SetDOSAttributes(const char16_t* name, std::uint32_t attributes);
  virtual void SetUnixPermissions(const char16_t* name, std::uint32_t mode);
  virtual void SetUnixOwner(const char16_t* name, std::uint32_t uid, std::uint32_t gid);
  virtual void CreateDeviceNode(const char16_t* name, std::uint32_t fileType, std::uint32_t mode,
                                std::uint32_t major, std::uint32_t minor);
  // Opens read-write, creating when absent and truncating when present.
  virtual o_file* Create(const char16_t* name, bool manualLock, const AccessRights* rights) = 0;
  virtual o_dir* OpenODir(const char16_t* name) = 0;
  virtual o_dir* OpenODir(const char16_t** path) = 0;  // as OpenParentDir
};

class si_dir : public virtual i_dir {
 public:
  si_file* OpenI(const char16_t* name, bool manualLock) override = 0;
  si_file* OpenI(iterator* it, bool manualLock) override = 0;
  si_file* OpenI(const file_identifier* id, bool manualLock) override = 0;
  si_dir* OpenDir(const char16_t* name) override = 0;
  si_dir* OpenDir(iterator* it) override = 0;
  si_dir* OpenDir(const file_identifier* id) override = 0;
  si_dir* OpenParentDir(const char16_t** path) override = 0;
  si_dir* Duplicate() override { return nullptr; }
  si_dir* OpenSpecialDir(std::uint32_t id) override;
};

class ri_dir : public virtual si_dir {
 public:
  ri_file* OpenI(const char16_t* name, bool manualLock) override = 0;
  ri_file* OpenI(iterator* it, bool manualLock) override = 0;
  ri_file* OpenI(const file_identifier* id, bool manualLock) override = 0;
  ri_dir* OpenDir(const char16_t* name) override = 0;
  ri_dir* OpenDir(iterator* it) override = 0;
  ri_dir* OpenDir(const file_identifier* id) override = 0;
  ri_dir* OpenParentDir(const char16_t** path) override = 0;
  ri_dir* Duplicate() override { return nullptr; }
  ri_dir* OpenSpecialDir(std::uint32_t id) override;
};

class ro_dir : public virtual o_dir {
 public:
  ro_file* OpenO(const char16_t* name, bool manualLock) override = 0;
  ro_file* Create(const char16_t* name, bool manualLock, const AccessRights* rights) override = 0;
  ro_dir* OpenODir(const char16_t* name) override = 0;
  ro_dir* OpenODir(const char16_t** path) override = 0;
};

// A read-write directory: one object with one stored error. OpenODir answers through
// OpenDir / OpenParentDir, Duplicate through OpenDir(".").
class rio_dir : public virtual ri_dir, public virtual ro_dir {
 public:
  ~rio_dir() override = default;

  rio_dir* OpenDir(const char16_t* name) override = 0;
  rio_dir* OpenDir(iterator* it) override = 0;
  rio_dir* OpenDir(const file_identifier* id) override = 0;
  rio_dir* OpenParentDir(const char16_t** path) override = 0;
  rio_dir* Duplicate() override { return OpenDir(u"."); }
  rio_dir* OpenSpecialDir(std::uint32_t id) override;

  ro_file* OpenO(const char16_t* name, bool manualLock) override = 0;
  virtual ro_file* OpenO(iterator* it, bool manualLock) = 0;
  virtual ro_file* OpenO(const file_identifier* id, bool manualLock) = 0;
  virtual rio_file* OpenIO(const char16_t* name, bool manualLock) = 0;
  virtual rio_file* OpenIO(iterator* it, bool manualLock) = 0;
  virtual rio_file* OpenIO(const file_identifier* id, bool manualLock) = 0;
  rio_file* Create(const char16_t* name, bool manualLock, const AccessRights* rights) override = 0;

  rio_dir* OpenODir(const char16_t* name) override { return OpenDir(name); }
  rio_dir* OpenODir(const char16_t** path) override { return OpenParentDir(path); }
};
