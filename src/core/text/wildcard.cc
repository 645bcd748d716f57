/*
 * Matches from left to right and remembers only the last many-character wildcard. On a mismatch
 * that wildcard takes one more unit and matching restarts behind it, so no recursion is needed.
 */
#include "core/text/wildcard.h"

bool WildcardMatch(const Common::String& text, const Common::String& pattern, char16_t many,
                   char16_t one) {
  if (pattern.empty()) return true;
  constexpr std::size_t kNone = Common::String::npos;
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = kNone;  // position of the last many-character wildcard
  std::size_t resume = 0;    // text position that wildcard has taken up to
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == many) {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == one || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != kNone) {
      // "%ab" on "aab" fails at the second "a", then matches from index 1.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == many) ++p;
  return p == pattern.size();
}
