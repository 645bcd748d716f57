// Values of the distribution's "/etc/os-release" ("KEY=value" lines, values possibly in
// double quotes).
//
//   std::string version;
//   if (ReadOsReleaseValue(version, "ALMALINUX_MANTISBT_PROJECT_VERSION=")) ...   // "9.1"
#pragma once

#include <string>

// The first line that begins with `key` (the key with its "="): `value` becomes the rest
// of the line without any LF, CR or double quote, and the result is true. False, `value`
// untouched, when no line has the key or the file cannot be read.
bool ReadOsReleaseValue(std::string& value, const char* key);
