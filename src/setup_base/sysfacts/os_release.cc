/*
 * Looks up one key of the os-release file, reading line by line up to the first match.
 */
#include "setup_base/sysfacts/os_release.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/linux/system_paths.h"

bool ReadOsReleaseValue(std::string& value, const char* key) {
  std::ifstream file(Common::GetSystemPath(Common::SystemPath::kOsRelease));
  const std::size_t keyLength = std::strlen(key);
  for (std::string line; std::getline(file, line);) {
    // Compares a bare prefix, so the key needs its "=": "VERSION" alone would also match a
    // VERSION_ID line.
    if (line.compare(0, keyLength, key) != 0) continue;
    std::string rest = line.substr(keyLength);
    std::erase_if(rest, [](char c) { return c == '\n' || c == '\r' || c == '"'; });
    value = std::move(rest);
    return true;
  }
  return false;
}
