// The entry a POSIX restore re-creates. A restore runs as root from a stream it does not
// control, into a directory another user may write or below a directory another user
// owns, so the entry is reached only through a descriptor of its directory opened once at
// the start (never by path), and a file, device node or link is made under a temporary
// name of its own: contents, owner, mode and times go to what this restore made (its
// descriptor), and only a restore that finished moves it to the name. A failed one removes
// only its own temporary entry, so what was at the name stays as it was. A directory is
// made (or taken) at its name and changed through a descriptor of its own.
//
//   PosixRestoreTarget target(dir, u"/srv/data/", u"a.txt");
//   if (target.MayCreateFile()) WriteContents(*target.Output());   // ".restore-…" meanwhile
//   target.SetUnixOwner(0, 0);
//   target.Commit();                                                // now "a.txt"
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/linux/unique_fd.h"
#include "files/backup/restore_target.h"
#include "files/posix/posix_dir.h"

class PosixRestoreTarget final : public RestoreHelpers::RestoreTarget {
 public:
  // `dirPath`: the directory's UTF-16 path (a trailing '/' allowed).
  PosixRestoreTarget(posix_dir& dir, const char16_t* dirPath, Common::String name);
  ~PosixRestoreTarget() override;

  // The entry's full path, for errors.
  const std::string& Path() const { return path_; }

  Common::Error SetTimes(std::int64_t writeTime, std::int64_t secondTime,
                         std::int64_t accessTime) override;
  void FinishMode(bool modeApplied) override;

 protected:
  ro_file* CreateOutputFile() override;
  void CreateDirectory() override;
  void CreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                  std::uint32_t minor) override;
  void CreateSymLink(const char16_t* linkTarget) override;
  void ApplyOwner(std::uint32_t uid, std::uint32_t gid) override;
  void ApplyMode(std::uint32_t mode) override;
  void PutInPlace() override;
  void RemoveEntry() override;

 private:
  // Whether an entry may be made for the name: the directory is open, the name can be
  // converted, and nothing is at the name (a regular file may be, when `regularMayStay`:
  // a restored file replaces it). False with the reason stored in the directory.
  bool NameAllows(bool regularMayStay);
  // Calls `make` with new temporary names until one is not taken; the name that was
  // made is kept. `make` stores its failure in the directory.
  template <typename Make>
  bool MakeUnderTemporaryName(Make make);
  // Holds the node or link just made under the temporary name; refuses (and forgets) an
  // entry that is not what was made: another type, another owner, or another name too.
  bool HoldMade(mode_t type);
  // Whether the temporary name still names what this restore made.
  bool StillAtTemporaryName() const;
  bool MoveWithoutReplacing();
  // The descriptor of the entry: the output file's, or the one held.
  int EntryDescriptor();
  // The errno failure of a step on the entry, stored in the directory.
  void StoreError(std::uint32_t code, const Common::ErrorSite& site);

  posix_dir& posixDir_;
  std::string systemName_;
  std::string path_;
  Common::UniqueFd dirFd_;
  Common::Error dirError_;
  // The name the entry has until it is committed; empty once nothing of ours is under it.
  std::string temporaryName_;
  Common::UniqueFd held_;  // a directory's descriptor, or an O_PATH one of a node or link
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool replaces_ = false;  // a regular file replaces one at the name; others need it free
};
