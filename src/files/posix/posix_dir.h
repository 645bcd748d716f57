// posix_dir: the read-write directory over a path of the local file system, where nearly
// every file access starts. A posix_dir is a path, not an open handle: making one never
// touches the disk, and each operation builds the full path of its entry and calls the
// POSIX function for it. Names are joined textually ("..", "." and empty components
// resolved, links not followed).
//
//   std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
//   const char16_t* name = u"/etc/ssl/openssl.cnf";
//   std::unique_ptr<rio_dir> dir(cwd->OpenParentDir(&name));   // "/etc/ssl", name "openssl.cnf"
//   std::unique_ptr<ri_file> f(dir->OpenI(name, false));
//   if (!f) return dir->TakeLastError();
//
// The listing and self iterators are in posix_dir_iter.h.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/common_string.h"
#include "files/iface/dir.h"
#include "files/iface/times_requests.h"

// The watch record of a directory whose change notification is enabled
// (dir_notification.h).
struct DirNotificationRecord;

class posix_file;

class posix_dir : public rio_dir {
 public:
  class stat_iterator;
  class iterator;
  class self_iterator;

  // `path`: absolute, in the system code page, without a trailing '/' (except "/").
  explicit posix_dir(std::string path);
  ~posix_dir() override;

  ri_file* OpenI(const char16_t* name, bool manualLock) override;
  ri_file* OpenI(i_dir::iterator* it, bool manualLock) override;
  ri_file* OpenI(const file_identifier* id, bool manualLock) override;
  rio_dir* OpenDir(const char16_t* name) override;
  rio_dir* OpenDir(i_dir::iterator* it) override;
  rio_dir* OpenDir(const file_identifier* id) override;
  rio_dir* OpenParentDir(const char16_t** path) override;
  rio_dir* OpenSpecialDir(std::uint32_t id) override;

  i_dir::iterator* GetIterator() override;
  i_dir::iterator* GetIterator(const char16_t* name) override;
  i_dir::iterator* GetIterator(const file_identifier* id) override;
  i_dir::iterator* GetSelfIterator() override;

  const char16_t* GetDirPath() override;
  int CompareLocation(i_dir* other) override;
  int CompareIdentifiers(const file_identifier* a, const file_identifier* b) override;
  std::uint32_t GetCapabilities() override { return 0x83; }
  void GetDriveSize(std::uint64_t& total, std::uint64_t& free, std::uint64_t& available) override;
  bool IsSeparator(char16_t unit) override { return unit == u'/'; }
  char16_t GetSeparator() override { return u'/'; }
  bool IsCaseSensitive() override { return true; }
  // Watches the directory: one process-wide thread polls its modification time and calls
  // `callback` (on that thread, with a directory object of its own) once it changed; the
  // watch then rests until RearmNotification. Null ends the watch.
  void EnableNotification(dir_notification_callback* callback) override;
  void RearmNotification() override;
  void IOCTL(void* request) override;

  ro_file* OpenO(const char16_t* name, bool manualLock) override;
  ro_file* OpenO(i_dir::iterator* it, bool manualLock) override;
  ro_file* OpenO(const file_identifier* id, bool manualLock) override;
  rio_file* OpenIO(const char16_t* name, bool manualLock) override;
  rio_file* OpenIO(i_dir::iterator* it, bool manualLock) override;
  rio_file* OpenIO(const file_identifier* id, bool manualLock) override;
  rio_file* Create(const char16_t* name, bool manualLock, const AccessRights* rights) override;

  void Remove(const char16_t* name) override;
  void Rename(const char16_t* name, const char16_t* newName) override;
  void CreateDir(const char16_t* name, const AccessRights* rights) override;
  void RemoveDir(const char16_t* name) override;
  void SetAccessRights(const char16_t* name, const AccessRights* rights) override;
  // Changes the entry itself, never the target of a link.
  void SetUnixOwner(const char16_t* name, std::uint32_t uid, std::uint32_t gid) override;
  // A symbolic link is refused (0x4000E), also one swapped in after the check.
  void SetUnixPermissions(const char16_t* name, std::uint32_t mode) override;
  void CreateDeviceNode(const char16_t* name, std::uint32_t fileType, std::uint32_t mode,
                        std::uint32_t major, std::uint32_t minor) override;
  // The same changes on an entry held open instead of by name (`fd` may be an O_PATH
  // descriptor of a link or a device node): they reach that inode whatever the names of
  // the directory lead to by then. `path` names the entry in errors. A link refuses a mode
  // and times (0x4000E); times are milliseconds since 1970-01-01 UTC.
  virtual void SetUnixOwnerOf(int fd, const char* path, std::uint32_t uid, std::uint32_t gid);
  virtual void SetUnixPermissionsOf(int fd, const char* path, std::uint32_t mode);
  virtual void SetTimesOf(int fd, const char* path, std::int64_t modificationTime,
                          std::int64_t accessTime);
  void CreateHardLink(const char16_t* linkName, const char16_t* existingName) override;
  // `target` is stored as given (converted, not joined).
  void CreateSymLink(const char16_t* linkName, const char16_t* target) override;
  // CreateDeviceNode and CreateSymLink of `name` relative to the directory descriptor
  // `dirFd` (AT_FDCWD: `name` is a full path); `path` names the entry in errors.
  void CreateDeviceNodeAt(int dirFd, const char* name, const char* path, std::uint32_t fileType,
                          std::uint32_t mode, std::uint32_t major, std::uint32_t minor);
  void CreateSymLinkAt(int dirFd, const char* name, const char* path, const char16_t* target);

  // The directory's path in the system code page.
  const std::string& Path() const { return path_; }
  // The full path of `name` (null: the directory itself); resets the stored error. False,
  // with nothing built, when a non-empty name cannot be converted to the system code page.
  bool GetFullPath(const char16_t* name, std::string& out);

 protected:
  // `dirPath` ends with '/'; the iterator takes over `stream` and stands on the first entry.
  virtual i_dir::iterator* MakeIterator(const std::string& dirPath, void* stream);
  virtual i_dir::iterator* MakeSelfIterator(const std::string& fullPath);

 private:
  // The full path of a named entry (0x40007, function "GetFullPath", for a name that
  // cannot be converted), or of the entry an iterator stands on or an identifier names
  // (0x40007, function "GetPath", when there is none).
  bool EntryPath(const char16_t* name, std::string& out);
  bool EntryPath(i_dir::iterator* it, std::string& out);
  template <typename Entry>
  posix_file* OpenEntry(Entry entry, int flags, bool manualLock);
  bool EntryPath(const file_identifier* id, std::string& out);
  // Full path of a name for a changing operation: an unconvertible name stores the
  // plain `code` of the operation.
  bool ChangePath(const char16_t* name, std::uint32_t code, const char* function, std::string& out);
  i_dir::iterator* SelfIteratorAt(const std::string& fullPath);

  // Control requests.
  void IoctlSetTimes(void* request);
  void IoctlDeviceOfPath(void* request);
  void IoctlFileSystemType(void* request);
  void IoctlBackup(void* request);
  void IoctlRestore(void* request);

  friend struct DirNotificationRecord;

  std::string path_;
  Common::String dirPath_;  // UTF-16 with a trailing '/', made by GetDirPath
  bool dirPathMade_ = false;
  DirNotificationRecord* notification_ = nullptr;
};

// The process's working directory, captured by the first call (getcwd; "/" when that
// fails) and never refreshed. The caller owns the new object.
rio_dir* OpenCurrentDir();

// Control requests of posix_dir (code first, FourCC).
// "STME", the times of a named entry: files/iface/times_requests.h.
struct DirDeviceRequest {  // "GSYP": device of the nearest existing ancestor
  std::uint32_t code = FourCC("GSYP");
  const char16_t* path = nullptr;  // out: GetDirPath of the directory
  std::uint32_t majorNumber = 0;   // out
  std::uint32_t minorNumber = 0;   // out
};
struct DirFileSystemRequest {  // "GFST": name of the file-system type, upper case
  std::uint32_t code = FourCC("GFST");
  char16_t name[32] = {};  // out, zero-terminated
};
