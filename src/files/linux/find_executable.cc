/*
 * Finds tools by trying directories in order, and processes by comparing their /proc exe links.
 * Tool paths are shared between threads in one map guarded by g_cache_mutex. FindExecutable holds
 * that mutex for the whole search, so callers take turns and a later one can use the path an
 * earlier one found.
 */
#include "files/linux/find_executable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/base/run_value.h"
#include "core/linux/system_paths.h"
#include "core/text/string_helpers.h"
#include "core/threads/mutex.h"

namespace {

constinit Common::Mutex g_cache_mutex;

std::map<std::string, std::string>& ExecutableCache() {
  static auto* cache = new std::map<std::string, std::string>;  // lives for the whole process
  return *cache;
}

// A new run looks for every tool again.
const Common::RunValue kCache([] {
  Common::LockGuard<Common::Mutex> lock(g_cache_mutex);
  ExecutableCache().clear();
});

// An empty path is how a miss is cached, so refusing it here makes FindExecutable search again.
// access() judges by the real user id, not the effective one.
bool IsExecutable(const std::string& path) {
  return !path.empty() && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> ExecutableSearchList(const char* path_value) {
  std::vector<std::string> dirs;
  // The system directories go first, so a tool there wins over one of the same name in PATH.
  // FindExecutable appends the name directly, so these entries need their trailing '/'.
  SplitByChar(Common::GetSystemPath(Common::SystemPath::kToolDirectories), ':', dirs);
  if (path_value == nullptr) return dirs;
  std::string_view rest(path_value);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // For "/opt/a::/opt/b" the list gets "/opt/a/" and stops; "/opt/b" is not reached.
    if (dir.empty()) break;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir[0] != '/') continue;
    // Added before the comparison, so that "/opt/a" and "/opt/a/" count as one directory.
    if (dir.back() != '/') dir.push_back('/');
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
  }
  return dirs;
}

std::string FindExecutable(const std::string& name) {
  Common::LockGuard<Common::Mutex> lock(g_cache_mutex);
  auto& cache = ExecutableCache();
  auto it = cache.find(name);
  if (it != cache.end()) {
    // Checked at each call, as the tool may have been removed or replaced since it was cached.
    if (IsExecutable(it->second)) return it->second;
    cache.erase(it);
  }
  std::string found;
  for (const std::string& dir : ExecutableSearchList(std::getenv("PATH"))) {
    std::string candidate = dir + name;
    if (IsExecutable(candidate)) {
      found = std::move(candidate);
      break;
    }
  }
  cache[name] = found;
  return found;
}

void FindProcessesByExe(const std::string& exePath, std::vector<int>& pids) {
  pids.clear();
  const std::string& procDir = Common::GetSystemPath(Common::SystemPath::kProc);
  DIR* proc = opendir(procDir.c_str());
  if (proc == nullptr) return;
  while (const dirent* entry = readdir(proc)) {
    unsigned pid = 0;
    // Passes over entries that do not start with a number, such as "self".
    if (std::sscanf(entry->d_name, "%u", &pid) != 1) continue;
    const std::string dir = procDir + "/" + std::to_string(pid);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    char target[4096] = {};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it. Processes
    // whose link cannot be read are left out.
    const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0 && exePath == target) pids.push_back(static_cast<int>(pid));
  }
  closedir(proc);
}
