/*
 * Looks up single keys in the os-release file and compares the AlmaLinux version found there with
 * a fixed set.
 */
#include "run/sysfacts/os_release.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"

bool ReadOsReleaseValue(std::string& value, const char* key) {
  std::FILE* file = std::fopen(Common::GetSystemPathC(Common::SystemPath::kOsRelease), "r");
  if (file == nullptr) return false;
  const std::size_t keyLength = std::strlen(key);
  char line[1024];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    // Only the start of the line is compared, so the key needs its "=": "VERSION" alone would also
    // match "VERSION_ID=".
    if (std::strncmp(line, key, keyLength) != 0) continue;
    value.clear();
    for (const char* c = line + keyLength; *c != '\0'; ++c) {
      if (*c != '\n' && *c != '\r' && *c != '"') value += *c;
    }
    found = true;
  }
  SafeFClose(file);
  return found;
}

bool IsDeprecatedAlmaLinux(std::string& version) {
  static const std::set<std::string> kOutdated = {"9.0", "9.1", "9.2"};
  // Without the key, version keeps what the caller put in it.
  if (!ReadOsReleaseValue(version, "ALMALINUX_MANTISBT_PROJECT_VERSION=")) return false;
  // Whole strings are compared, so "9.10" does not match "9.1".
  return kOutdated.count(version) != 0;
}
