// Replacing a file as a whole, so that a crash, a kill or a full disk leaves the old content
// or the new one, never a mix: the new content goes to "<name>.tmp" beside the file (created
// exclusively, never through a link, a stale one removed first: the caller must be the only
// writer), is synced and renamed over the file, and the directory is synced after the rename.
//
//   FileUtils::FileReplacement replacement(*dir, u"Global.config");
//   std::unique_ptr<rio_file> temp;
//   if (Common::Error e = replacement.Create(FileUtils::CreationMode::Exact(0600), temp)) ...;
//   ...write temp, temp->Flush(), close it...;
//   if (Common::Error e = replacement.Commit()) { replacement.Discard(); return e; }
#pragma once

#include <memory>
#include <string>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "files/iface/dir.h"

namespace FileUtils {

// The permission bits of a new file: exactly `bits` whatever the umask, or `bits` less the
// umask as open(2) gives them.
struct CreationMode {
  unsigned bits = 0644;
  bool exact = false;
  static CreationMode Exact(unsigned bits) { return {bits, true}; }
  static CreationMode LessUmask(unsigned bits) { return {bits, false}; }
};

// Creates the file `name` of a POSIX directory, which must not exist yet (a link counts as
// existing), open for reading and writing with no whole-file lock. Errors are those of the
// directory's Create (0x4000A with the errno as cause where no narrower code fits;
// 0x40013 when the name exists); nothing is left behind on failure.
Common::Error CreateFileExclusive(rio_dir& dir, const Common::String& name, CreationMode mode,
                                  std::unique_ptr<rio_file>& file);

// Creates the file `name` of a POSIX directory holding `size` bytes of `data` when the name
// does not exist yet, so that a full disk or a kill leaves no file or a whole one, never a
// short one: the bytes go to a temporary file of a name no other writer uses, which is
// synced and then linked to `name`, and the directory is synced. 0x40013 when the name
// exists; the temporary file is removed in every case.
Common::Error CreateFileWhole(rio_dir& dir, const Common::String& name, CreationMode mode,
                              const void* data, std::uint64_t size);

// The steps of one replacement of the file `name` of a POSIX directory. The directory
// object must outlive this object; nothing is kept open between the steps.
class FileReplacement {
 public:
  FileReplacement(rio_dir& dir, Common::String name);

  const Common::String& TempName() const { return tempName_; }

  // Removes a stale temporary file and creates a new one, empty, open for reading and
  // writing (with no whole-file lock). Errors are those of the directory's Create: a
  // temporary name that cannot be freed or created gives 0x4000A with the errno as cause.
  Common::Error Create(CreationMode mode, std::unique_ptr<rio_file>& file);
  // Renames the temporary file over the file and syncs the directory, so that the new
  // name survives a crash. The caller has synced the file's data before (Flush).
  Common::Error Commit();
  // Removes the temporary file; a missing one is no error.
  void Discard();

 private:
  rio_dir& dir_;
  Common::String name_;
  Common::String tempName_;
};

}  // namespace FileUtils
