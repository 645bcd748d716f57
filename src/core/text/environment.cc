/*
 * Looks up an environment variable under its UTF-8 name and converts the value to UTF-16.
 */
#include "core/text/environment.h"

#include <cstdlib>
#include <string>

#include "core/text/utf.h"

Common::String& GetEnvironmentVariable(Common::String& value, const Common::String& name) {
  std::string narrow_name;
  Utf16ToUtf8(narrow_name, name.c_str(), kNoLimit);
  // Cleared after the name is converted, so both parameters may be the same string.
  value.clear();
  const char* narrow_value = std::getenv(narrow_name.c_str());
  if (narrow_value == nullptr) return value;
  Common::String converted;
  if (Utf8ToUtf16(converted, narrow_value, kNoLimit)) value = std::move(converted);
  return value;
}
