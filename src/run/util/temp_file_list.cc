#include "run/util/temp_file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/run_value.h"
#include "core/linux/safe_close.h"
#include "run/log/trace_log.h"
#include "run/util/run_directories.h"

namespace {

// The directory at `path` when it is still the one this run made: not a link put in its
// place and owned by this user (its parent may belong to the user who called sudo, who
// could otherwise point the name at a directory whose files root would then delete).
DIR* OpenOwnDirectory(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  DIR* dir = nullptr;
  if (fstat(fd, &info) == 0 && info.st_uid == geteuid()) dir = fdopendir(fd);
  if (dir == nullptr) SafeClose(fd);
  return dir;
}

// Removes the entries of a directory this run created, then the directory.
void RemovePrivateDirectory(const std::string& path) {
  // Without its lock file no other run takes it for the leftover of a killed one.
  ReleaseRunDirectory(path);
  if (DIR* dir = OpenOwnDirectory(path)) {
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (unlinkat(fd, name.c_str(), 0) == 0) {
        TraceLog::Info("unlink %s/%s", path.c_str(), name.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

TempFileList::~TempFileList() { RemoveAll(); }

void TempFileList::Add(const std::string& path, bool keep) { files_.push_back({path, keep}); }

void TempFileList::AddPrivateDirectory(const std::string& path) { directories_.push_back(path); }

void TempFileList::RemoveAll() {
  for (const Entry& entry : files_) {
    if (entry.keep) continue;
    TraceLog::Info("unlink %s", entry.path.c_str());
    unlink(entry.path.c_str());
  }
  files_.clear();
  for (const std::string& directory : directories_) RemovePrivateDirectory(directory);
  directories_.clear();
}

TempFileList& RunTempFiles() {
  static TempFileList list;
  return list;
}

namespace {

// A new run begins without what the one before left.
const Common::RunValue kRunTempFiles([] { RunTempFiles().RemoveAll(); });

}  // namespace
