#include "run/util/run_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "files/linux/remove_tree.h"
#include "run/log/trace_log.h"
#include "run/util/temp_dir.h"
#include "run/util/trusted_dirs.h"

namespace {

constexpr const char* kLockName = ".mvsetup-alive";
constexpr const char* kNewLockName = ".mvsetup-alive.new";
constexpr const char* kPrefixes[] = {"RPMS.",         "mvsetup-res.",   "mvsetup-data.",
                                     "mvsetup-cron.", "mvsetup-rpmdb.", "mvsetup.",
                                     "tolvane-keep-"};

// The lock of each marked directory, held until the directory goes or the process ends.
struct Marks {
  std::mutex mutex;
  std::map<std::string, Common::UniqueFd> locks;
};

Marks& RunMarks() {
  static auto* marks = new Marks;  // the locks are held until the process ends
  return *marks;
}

Common::UniqueFd OpenDirectoryAt(int parent, const char* name) {
  return Common::UniqueFd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A directory of ours that only we may enter, as mkdtemp makes them.
bool IsOwnPrivate(int parent, const char* name) {
  struct stat info {};
  return fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Whether the run that made the directory is gone: its lock file is there and nobody holds
// its lock. `lock` keeps the lock while the directory is removed.
bool IsDead(int directory, Common::UniqueFd& lock) {
  lock = Common::UniqueFd(
      openat(directory, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  return lock && fstat(lock.get(), &info) == 0 && S_ISREG(info.st_mode) &&
         flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
}

// The uninstallation's kept configuration: while its trees are removed these copies are the
// only ones, so a killed run's directory that holds any of them is never removed.
constexpr const char* kKeptFilesPrefix = "tolvane-keep-";

// Whether the directory holds anything besides its lock file.
bool HoldsEntries(int directory) {
  errno = 0;
  const std::vector<std::string> names = DirectoryEntryNames(directory);
  if (names.empty() && errno != 0) return true;  // cannot tell: as if it held something
  return std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return name != kLockName && name != kNewLockName;
  });
}

void RemoveDeadIn(const std::string& place) {
  const Common::UniqueFd placeFd(open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!placeFd) return;
  std::vector<std::string> names;
  if (DIR* dir = opendir(place.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (IsRunDirectoryName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    if (!IsOwnPrivate(placeFd.get(), name.c_str())) continue;
    const Common::UniqueFd directory = OpenDirectoryAt(placeFd.get(), name.c_str());
    Common::UniqueFd lock;
    if (!directory || !IsDead(directory.get(), lock)) continue;
    if (name.rfind(kKeptFilesPrefix, 0) == 0 && HoldsEntries(directory.get())) {
      TraceLog::Warning(
          "Leaving %s/%s: it holds configuration files a run that ended early "
          "kept while it removed the product",
          place.c_str(), name.c_str());
      continue;
    }
    const RemoveTreeResult result = RemoveTreeAt(placeFd.get(), name);
    TraceLog::Info("Removed %s/%s, left by a run that ended early: %zu entries, status %d",
                   place.c_str(), name.c_str(), result.removed, result.error);
  }
}

}  // namespace

void MarkRunDirectoryAlive(const std::string& directory) {
  const Common::UniqueFd dir(
      open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Common::UniqueFd lock;
  if (dir) {
    lock = Common::UniqueFd(
        openat(dir.get(), kNewLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  // The file takes its name only once its lock is held: a run sweeping meanwhile never finds
  // it unlocked and takes this directory for a killed run's.
  if (!lock || flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
      renameat(dir.get(), kNewLockName, dir.get(), kLockName) != 0) {
    const int error = errno;
    if (lock) unlinkat(dir.get(), kNewLockName, 0);
    TraceLog::Warning("Cannot mark %s as the directory of a running setup: %s", directory.c_str(),
                      std::strerror(error));
    return;
  }
  Marks& marks = RunMarks();
  const std::lock_guard<std::mutex> hold(marks.mutex);
  marks.locks[directory] = std::move(lock);
}

void ReleaseRunDirectory(const std::string& directory) {
  Marks& marks = RunMarks();
  const std::lock_guard<std::mutex> hold(marks.mutex);
  const auto found = marks.locks.find(directory);
  if (found == marks.locks.end()) return;
  // The file goes while the lock is still held: no other run can take the directory for dead.
  if (const Common::UniqueFd dir = OpenDirectoryAt(AT_FDCWD, directory.c_str())) {
    unlinkat(dir.get(), kLockName, 0);
  }
  marks.locks.erase(found);
}

bool IsRunDirectoryName(const std::string& name) {
  for (const char* prefix : kPrefixes) {
    const std::size_t length = std::strlen(prefix);
    if (name.size() != length + 6 || name.compare(0, length, prefix) != 0) continue;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(length), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  }
  return false;
}

void RemoveDeadRunDirectories(const std::vector<std::string>& places) {
  std::vector<std::string> seen;
  for (const std::string& place : places) {
    char resolved[4096];
    const std::string real = realpath(place.c_str(), resolved) != nullptr ? resolved : place;
    if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
    seen.push_back(real);
    RemoveDeadIn(real);
  }
}

std::vector<std::string> RunDirectoryPlaces() {
  return {GetTempDir(), GetExtractBaseDir(), "/tmp",
          Common::GetSystemPath(Common::SystemPath::kDefaultTempDir),
          Common::GetSystemPath(Common::SystemPath::kBuildCheckTempDir)};
}
