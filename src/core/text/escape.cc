/*
 * Rewrites control bytes as visible escapes, with one predicate behind both the test and the
 * rewriting so that they agree.
 */
#include "core/text/escape.h"

namespace {

bool NeedsEscape(unsigned char c, bool keepLineFeeds) {
  if (c == '\t' || (keepLineFeeds && c == '\n')) return false;
  return c < 0x20 || c == 0x7F;
}

}  // namespace

bool HasControls(std::string_view text, bool keepLineFeeds) {
  for (const char c : text) {
    if (NeedsEscape(static_cast<unsigned char>(c), keepLineFeeds)) return true;
  }
  return false;
}

std::string EscapeControls(std::string_view text, bool keepLineFeeds) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!NeedsEscape(byte, keepLineFeeds)) {
      // A backslash is copied unchanged, so an escape cannot be told from the same characters in
      // the input.
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      // High digit first: byte 0x1B becomes "\x1b".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}
