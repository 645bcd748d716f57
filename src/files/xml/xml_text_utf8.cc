/*
 * Turns UTF-8 bytes into UTF-16 and appends single code points for the text XML reader. DecodeUtf8
 * checks each sequence completely before appending it, so on failure out holds its earlier content
 * plus the text decoded before the returned offset.
 */
#include "files/xml/xml_scanner_impl.h"

namespace XmlText {
namespace {

bool IsContinuation(unsigned c) { return (c & 0xC0) == 0x80; }

}  // namespace

void AppendCodePoint(Common::String& out, char32_t value) {
  if (value >= 0x10000) {
    // U+1F600 leaves 0xF600 here: the upper ten bits give 0xD83D, the lower ten 0xDE00.
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(value));
  }
}

// Decodes well-formed UTF-8 (without U+FFFE and U+FFFF) into out. Returns n,
// or the offset of the first byte of the first sequence that is not accepted.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, Common::String& out) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = s[i];
    if (c < 0x80) {
      if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return i;
      out.push_back(static_cast<char16_t>(c));
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (i + 1 >= n || !IsContinuation(s[i + 1])) return i;
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 2 >= n) return i;
      const unsigned c1 = s[i + 1], c2 = s[i + 2];
      // The range of the second byte rules out overlong forms after E0 (below U+0800) and
      // surrogates after ED (from U+D800).
      const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
      if (c1 < low || c1 > high || !IsContinuation(c2)) return i;
      // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
      if (c == 0xEF && c1 == 0xBF && c2 > 0xBD) return i;
      out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F)));
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (i + 3 >= n) return i;
      const unsigned c1 = s[i + 1], c2 = s[i + 2], c3 = s[i + 3];
      // F0 needs 0x90 or more to reach U+10000, and F4 stops at 0x8F, which ends at U+10FFFF.
      const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
      if (c1 < low || c1 > high || !IsContinuation(c2) || !IsContinuation(c3)) return i;
      AppendCodePoint(out,
                      ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F));
      i += 4;
    } else {
      return i;
    }
  }
  return n;
}

}  // namespace XmlText
