// The entry a restore re-creates: it is created once, as one type (a regular file, a
// directory, a device node, FIFO or socket, or a symbolic link), and every creation and
// metadata step keeps its first failure here. A restore that finished commits the entry;
// closing a target that failed removes what it made, except a directory.
//
//   RestoreHelpers::RestoreTarget target(dir, u"a.txt");
//   if (target.MayCreateFile()) WriteContents(*target.Output());
//   target.SetUnixOwner(1000, 1000);      // does nothing once the target holds an error
//   target.Commit();
//   return target.Error();
//
// The steps reach the directory through the protected operations below; the default ones
// call the directory's operations by name, and a kind that can do better (the POSIX one:
// through descriptors, its entries made under a name of their own until committed)
// replaces them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "files/iface/dir.h"

namespace RestoreHelpers {

class RestoreTarget {
 public:
  static constexpr std::int32_t kNothing = -1;
  static constexpr std::int32_t kRegularFile = 0;
  static constexpr std::int32_t kDirectory = 128;

  RestoreTarget(o_dir& dir, Common::String name);
  // Calls Close. A kind that replaces RemoveEntry calls Close in its own destructor.
  virtual ~RestoreTarget();
  RestoreTarget(const RestoreTarget&) = delete;
  RestoreTarget& operator=(const RestoreTarget&) = delete;

  // Each creates the entry when nothing exists yet and returns true when the entry is (now)
  // of the asked type; another type already created stores 0x4000D "The file is corrupted.".
  // A directory already at the name is taken as created; any other entry there fails.
  bool MayCreateDir();
  bool MayCreateFile();
  bool MayCreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                     std::uint32_t minor);
  bool MayCreateSymLink(const char16_t* linkTarget);

  // Metadata steps: nothing while the target holds an error; a directory kind that cannot
  // keep the value (0x4000E) is no failure. True when the target holds no error afterwards.
  bool SetDOSAttributes(std::uint32_t attributes);
  bool SetUnixPermissions(std::uint32_t mode);
  bool SetUnixOwner(std::uint32_t uid, std::uint32_t gid);
  // The entry's times, on the output file when there is one, else on the entry; the result
  // (0x4000E for a kind or an entry without times).
  virtual Common::Error SetTimes(std::int64_t writeTime, std::int64_t secondTime,
                                 std::int64_t accessTime);
  // The directory value: on the output file when there is one, else by name; not checked.
  void ApplyDirValue(std::uint32_t value);

  // Called once the driver has applied the metadata: `modeApplied` tells whether a mode
  // came with the entry. The default does nothing.
  virtual void FinishMode(bool modeApplied);
  // Puts the finished entry at its name; nothing while the target holds an error. True
  // when the target holds no error afterwards.
  bool Commit();
  // Closes the output file; when the target holds an error, removes what was made (not a
  // directory). Once; later calls do nothing.
  void Close();

  std::int32_t CreatedType() const { return createdType_; }
  o_dir& Dir() { return dir_; }
  const Common::String& Name() const { return name_; }
  // The regular file being written, once created.
  ro_file* Output() { return output_.get(); }

  const Common::Error& Error() const { return error_; }
  // Keeps `error` unless the target holds one already.
  void Fail(Common::Error error);
  void ClearError() { error_ = Common::Error(); }

 protected:
  // The kind's operations. Failures are stored in the directory (`Dir()`), success clears
  // it. The defaults are the directory's operations by name.
  // Makes the regular file (read-write, created or truncated); null with the reason. The
  // default is the directory's Create.
  virtual ro_file* CreateOutputFile();
  // Makes the directory, or takes the one at the name (a directory itself, not a link).
  virtual void CreateDirectory();
  virtual void CreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                          std::uint32_t minor);
  virtual void CreateSymLink(const char16_t* linkTarget);
  virtual void ApplyOwner(std::uint32_t uid, std::uint32_t gid);
  virtual void ApplyMode(std::uint32_t mode);
  // Moves the finished entry to its name. The default does nothing: entries are made there.
  virtual void PutInPlace();
  // Removes the entry of a failed restore; the output file is closed already.
  virtual void RemoveEntry();

 private:
  // Moves the directory's stored error into the target: true when it was success or one
  // of the codes that count as success.
  bool TakeDirResult(std::uint32_t tolerated);
  // Whether the entry at the name is a directory itself (not a link to one); true for a
  // directory kind that cannot list its entries.
  bool ExistingIsDirectory();
  bool WrongType();

  o_dir& dir_;
  Common::String name_;
  std::int32_t createdType_ = kNothing;
  std::unique_ptr<ro_file> output_;
  Common::Error error_;
  bool closed_ = false;
};

}  // namespace RestoreHelpers
