/*
 * Provides two ordinary functions over the FormatStringPack template; the first argument fills
 * "{0}" and the second "{1}".
 */
#include "core/format/processor/format_string_pack.h"

Common::String FormatStringA2(const Common::String& pattern, const char* first,
                              const char* second) {
  return FormatStringPack(pattern, first, second);
}

Common::String FormatString2(const Common::String& pattern, const Common::String& first,
                             const Common::String& second) {
  return FormatStringPack(pattern, first, second);
}
