/*
 * Converts between UTF-16 and UTF-8 one code point at a time and keeps going past malformed input.
 * Towards UTF-8, surrogate pairs are joined, and a lone surrogate is encoded like any other
 * three-byte value. Towards UTF-16, a byte that starts no complete sequence becomes U+FFFD. The
 * result of that direction reports such bytes as well as overlong and too large values.
 */
#include "core/text/utf.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    // 0x20AC gives E2 82 AC: its top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

// Length of the input up to max_bytes or the first NUL byte.
std::size_t ByteLength(const char* bytes, std::size_t max_bytes) {
  std::size_t length = 0;
  while (length < max_bytes && bytes[length] != '\0') ++length;
  return length;
}

// Decodes the sequence whose lead byte is at `at`; answers the bytes consumed
// (0 when the sequence is malformed) and the code point in `value`.
std::size_t DecodeSequence(const unsigned char* in, std::size_t at, std::size_t end,
                           char32_t& value) {
  const unsigned char lead = in[at];
  std::size_t extra;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    // A stray continuation byte, or a lead byte of 0xF8 or above.
    return 0;
  }
  // The sequence is cut off by the end of the input. `at` is below `end`, so the subtraction
  // cannot wrap.
  if (end - at <= extra) return 0;
  for (std::size_t i = 1; i <= extra; ++i) {
    if (!IsContinuation(in[at + i])) return 0;
    value = (value << 6) | (in[at + i] & 0x3F);
  }
  return extra + 1;
}

// Appends one decoded code point; answers false for overlong or too-large values.
bool AppendDecoded(Common::String& out, char32_t value, std::size_t length) {
  // Indexed by sequence length: the smallest value that needs that many bytes. C0 80 decodes to 0
  // in two bytes, which is below 0x80 and so overlong; the value is still appended.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value > 0x10FFFF) {
    out.push_back(kReplacement);
    return false;
  }
  if (value >= 0x10000) {
    // 0x1F600 less 0x10000 is 0xF600, which gives D83D and DE00. The low half needs no
    // subtraction, since the low ten bits of 0x10000 are zero.
    out.push_back(static_cast<char16_t>(0xD800 | ((value - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (value & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(value));
  }
  return value >= kMinimum[length];
}

}  // namespace

bool Utf16ToUtf8(std::string& out, const char16_t* units, std::size_t max_units) {
  out.clear();
  if (units == nullptr) return true;
  for (std::size_t i = 0; i < max_units && units[i] != 0; ++i) {
    char32_t unit = units[i];
    // The limit is checked before the next unit is read; a high surrogate at the very end is
    // encoded alone.
    if (IsHighSurrogate(unit) && i + 1 < max_units && IsLowSurrogate(units[i + 1])) {
      char32_t low = units[++i];
      AppendUtf8(out, 0x10000 + (((unit & 0x3FF) << 10) | (low & 0x3FF)));
    } else {
      AppendUtf8(out, unit);
    }
  }
  return true;
}

bool Utf8ToUtf16(Common::String& out, const char* bytes, std::size_t max_bytes) {
  out.clear();
  if (bytes == nullptr) return true;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  const std::size_t end = ByteLength(bytes, max_bytes);
  bool well_formed = true;
  std::size_t at = 0;
  while (at < end) {
    if (in[at] < 0x80) {
      out.push_back(in[at++]);
      continue;
    }
    char32_t value = 0;
    const std::size_t length = DecodeSequence(in, at, end, value);
    if (length == 0) {
      out.push_back(kReplacement);
      well_formed = false;
      // Only one byte is skipped, so the bytes after a bad lead get their own chance: E2 41 gives
      // U+FFFD and "A".
      ++at;
      continue;
    }
    if (!AppendDecoded(out, value, length)) well_formed = false;
    at += length;
  }
  return well_formed;
}
