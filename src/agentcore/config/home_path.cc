/*
 * Path helpers that work on plain text; the file system is touched only where missing directories
 * are created. GetOskHomePath picks the first source that is not empty, and JoinHomePath and
 * GetDirName then build and cut paths without checking that they exist.
 */
#include "agentcore/config/home_path.h"

#include <sys/stat.h>

#include <cstdlib>

#include "agentcore/records/osk_records.h"
#include "core/linux/system_paths.h"

namespace Osk {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string GetOskHomePath() {
  std::string home = GlobalSettings().homePath;
  if (home.empty()) {
    const char* variable = std::getenv("OSTREL_HOME");
    if (variable != nullptr) home = variable;
  }
  const std::string& fallback = Common::GetSystemPath(Common::SystemPath::kAgentHome);
  if (home.empty()) return fallback;
  if (home.back() == '/') home.pop_back();
  // A home of "/" is empty once its slash is dropped, so it too gives the fallback.
  return home.empty() ? fallback : home;
}

std::string JoinHomePath(const std::string& home, const std::string& path) {
  if (home.empty()) return path;
  std::string joined = home;
  if (joined.back() == '/') joined.pop_back();
  if (path.empty()) return joined;
  if (path.front() != '/') joined += '/';
  return joined + path;
}

std::string GetDirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

int MakeParentDirs(const std::string& path) {
  // Starting at 1 skips the root slash. "/opt/a/f" tests "/opt", then "/opt/a"; "f" has no slash
  // after it and is not created.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string directory = path.substr(0, at);
    if (IsDirectory(directory)) continue;
    if (mkdir(directory.c_str(), 0755) != 0) return -1;
  }
  return 0;
}

}  // namespace Osk
