/*
 * Folds names to upper case for comparison and cuts key paths at their first separator. Plain
 * ASCII names take a short loop; others are converted by ICU in the root locale, and both ways
 * agree on ASCII.
 */
#include "config/registry/reg_names.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Common::Registry {
namespace {

bool IsAscii(const Common::String& s) {
  for (char16_t u : s) {
    if (u >= 0x80) return false;
  }
  return true;
}

char16_t AsciiUpper(char16_t u) { return u >= u'a' && u <= u'z' ? u - (u'a' - u'A') : u; }

}  // namespace

Common::String FoldName(const Common::String& name) {
  if (IsAscii(name)) {
    Common::String out(name);
    for (char16_t& u : out) u = AsciiUpper(u);
    return out;
  }
  icu::UnicodeString converted(name.data(), static_cast<int32_t>(name.size()));
  converted.toUpper(icu::Locale::getRoot());
  // If the conversion fails, the name comes back unfolded, so it is then compared as it is
  // spelled.
  if (converted.isBogus()) return name;
  return Common::String(converted.getBuffer(), static_cast<std::size_t>(converted.length()));
}

bool NamesEqualIgnoreCase(const Common::String& a, const Common::String& b) {
  // Root-locale upper case maps ASCII to ASCII exactly as this loop does, so the common
  // case needs no conversion.
  if (IsAscii(a) && IsAscii(b)) {
    // Unequal lengths rule out a match only for ASCII. In the full mapping ß becomes SS, so straße
    // equals STRASSE despite the different lengths.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
  }
  return FoldName(a) == FoldName(b);
}

std::pair<Common::String, Common::String> SplitFirstPathComponent(const Common::String& path,
                                                                  char16_t separator) {
  const std::size_t at = path.find(separator);
  if (at == Common::String::npos) return {path, Common::String()};
  return {path.substr(0, at), path.substr(at + 1)};
}

}  // namespace Common::Registry
