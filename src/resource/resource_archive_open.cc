// Opening the resource archive: the ".dat" file beside the program when it may be
// trusted, the program's own ".zip" section otherwise.
//
// The archive carries libraries that the root process extracts and loads, so a ".dat"
// file replaces the section only when nobody but root or the program's owner could
// have written it: a regular file owned by one of them and not writable by group or
// others, in a directory of the same kind. Anything else is ignored.
#include <sys/stat.h>

#include <memory>
#include <string>

#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/zip/zip_file.h"
#include "resource/resource_archive.h"
#include "resource/resource_archive_impl.h"

namespace ResourceArchive {
namespace {

bool TrustedOwnerAndMode(const struct stat& st, uid_t programOwner) {
  return (st.st_uid == 0 || st.st_uid == programOwner) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The owner of the program file, or root when it cannot be examined.
uid_t ProgramOwner(const std::string& modulePath) {
  struct stat st {};
  if (modulePath.empty() || stat(modulePath.c_str(), &st) != 0) return 0;
  return st.st_uid;
}

bool TrustedDirectory(const std::string& datPath, uid_t programOwner) {
  const std::size_t slash = datPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : datPath.substr(0, slash);
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         TrustedOwnerAndMode(st, programOwner);
}

// The opened file itself is examined, so a name swapped after the check cannot slip in.
bool TrustedFile(ri_file& file, uid_t programOwner) {
  auto* posix = dynamic_cast<posix_file*>(&file);
  struct stat st {};
  return posix != nullptr && fstat(posix->Descriptor(), &st) == 0 && S_ISREG(st.st_mode) &&
         TrustedOwnerAndMode(st, programOwner);
}

std::unique_ptr<ri_file> OpenTrustedDat(rio_dir& cwd, const Common::String& datPath,
                                        const Common::String& modulePath) {
  const std::string systemDat = ToSystemFileName(datPath);
  const uid_t owner = ProgramOwner(ToSystemFileName(modulePath));
  if (systemDat.empty() || !TrustedDirectory(systemDat, owner)) return nullptr;
  std::unique_ptr<ri_file> dat(cwd.OpenI(datPath.c_str(), true));
  cwd.ClearLastError();
  if (dat && !TrustedFile(*dat, owner)) dat.reset();
  return dat;
}

}  // namespace

Archive* Open(const char16_t* modulePath) {
  if (modulePath == nullptr) return nullptr;
  const Common::String path(modulePath);
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  if (!cwd) return nullptr;
  std::unique_ptr<ri_file> file = OpenTrustedDat(*cwd, DatFilePath(path), path);
  if (!file) file.reset(cwd->OpenI(path.c_str(), true));
  cwd.reset();
  if (!file) return nullptr;
  std::unique_ptr<si_dir> dir = OpenZipDir(std::move(file));
  if (!dir) return nullptr;
  auto* archive = new Archive;
  archive->dir = std::move(dir);
  return archive;
}

}  // namespace ResourceArchive
