/*
 * Replaces one path in the shared table, moving the caller's string in.
 */
#include "core/linux/system_paths_override.h"

#include "core/linux/system_paths_impl.h"

namespace Common {

void OverrideSystemPath(SystemPath which, std::string path) {
  SystemPathEntry(which) = std::move(path);
}

}  // namespace Common
