#include "run/util/trusted_dirs.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/linux/system_paths.h"

namespace {

// One directory met on the way down: owned by root or by this user, and nobody else can
// rename or replace what lies in it (not writable by group or others, unless it is a
// sticky directory such as /tmp, where others cannot move our entries).
bool IsTrustedDirectory(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
  return (info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0;
}

}  // namespace

Common::UniqueFd OpenTrustedDirectory(const std::string& path) {
  if (path.empty() || path[0] != '/') return Common::UniqueFd();
  Common::UniqueFd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir || !IsTrustedDirectory(dir.get())) return Common::UniqueFd();
  std::size_t start = 1;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return Common::UniqueFd();
    Common::UniqueFd next(
        openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next || !IsTrustedDirectory(next.get())) return Common::UniqueFd();
    dir = std::move(next);
  }
  return dir;
}

bool IsSafeBaseDirectory(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr && OpenTrustedDirectory(resolved);
}

std::string GetExtractBaseDir() {
  std::string base = "/";
  if (const char* home = std::getenv("HOME")) {
    base = home;
  } else {
    char self[4096];
    const ssize_t n =
        readlink(Common::GetSystemPathC(Common::SystemPath::kProcSelfExe), self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      base = dirname(self);
    }
  }
  // Root loads and runs what it extracts: under sudo HOME may be the invoking user's, or
  // reach a directory through something of theirs (a link, a directory they own on the
  // way), and they could swap the private directory between the write and the load.
  char resolved[PATH_MAX];
  // A run that cannot write there (a user's run with root's HOME) falls back the same way.
  if (realpath(base.c_str(), resolved) == nullptr || !OpenTrustedDirectory(resolved) ||
      access(resolved, W_OK | X_OK) != 0) {
    return Common::GetSystemPath(Common::SystemPath::kTmpDir);
  }
  return resolved;
}

bool IsOwnPrivateDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}
