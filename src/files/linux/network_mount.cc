/*
 * Decides from the text of a path whether it lies in a network mount. Only the prefix involves the
 * file system, which is asked once, at first use. Since the prefix is resolved, paths must be
 * given in resolved form to match.
 */
#include "files/linux/network_mount.h"

#include <climits>
#include <cstdlib>

#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"

const std::string& NetworkMountPrefix() {
  // Leaked on purpose: lock-table calls may run during exit.
  static const std::string* prefix = [] {
    char resolved[PATH_MAX + 1] = {};
    const char* base =
        realpath(Common::GetSystemPathC(Common::SystemPath::kVarRun), resolved) != nullptr
            ? resolved
            : Common::GetSystemPathC(Common::SystemPath::kVarRun);
    return new std::string(std::string(base) + "/.mnt_net_");
  }();
  return *prefix;
}

bool IsOnNetworkMount(std::string_view path) {
  return IsOnNetworkMount(path, NetworkMountPrefix());
}

bool IsOnNetworkMount(std::string_view path, std::string_view prefix) {
  if (path.empty() || path[0] != '/') {
    MV_SAFE_ASSERT_AT("!path.empty() && path[0] == '/'", "core/linex/network_mount");
    return false;
  }
  if (path.size() < prefix.size() || path.substr(0, prefix.size()) != prefix) return false;
  // With prefix "/run/.mnt_net_", "/run/.mnt_net_share/a" is inside, while "/run/.mnt_net_share"
  // has no later '/' and is not.
  return path.find('/', prefix.size()) != std::string_view::npos;
}
