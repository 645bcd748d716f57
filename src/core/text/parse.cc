/*
 * Reads numbers in two independent ways. The strict path skips leading blanks, then passes one
 * character at a time through a state that knows the base, whether a 0x prefix was read and
 * whether the number has ended; the first character that does not fit fails the whole text. The
 * lenient path hands narrow text to strtoull and reports no failure. UTF-16 input is narrowed
 * before it takes the lenient path.
 */
#include "core/text/parse.h"

#include <cstdlib>
#include <type_traits>

#include "core/text/narrow_copy.h"

namespace {

template <typename Char>
std::size_t TextLength(const Char* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// The value of a digit or letter (0-9, then A-Z / a-z as 10-35), or -1.
int DigitValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// With base 10, a trailing "h" (not as the first character) means hexadecimal.
template <typename Char>
bool EndsWithHexSuffix(const Char* text, std::size_t length) {
  // The length must not be 0, or the subtraction wraps; Parse rejects empty text before it calls
  // this.
  std::size_t last = length - 1;
  while (last > 0 && text[last] == Char(' ')) --last;
  return last > 0 && (text[last] == Char('h') || text[last] == Char('H'));
}

struct ParseState {
  bool automatic = false;
  // Once set, only blanks may follow: "12 3" fails at the 3.
  bool blank_seen = false;  // also set by the "h" that ends a number
  bool hex_prefix = false;
  // The 0x prefix clears it again, so "0x" alone is not a number.
  bool digits_seen = false;
  unsigned base = 10;
};

// Adds one digit to `value`; false on overflow (value then holds value * base
// when only the addition overflowed).
bool AddDigit(std::uint64_t& value, unsigned base, int digit) {
  std::uint64_t shifted;
  // When the multiplication itself overflows, `value` stays as it was.
  if (__builtin_mul_overflow(value, static_cast<std::uint64_t>(base), &shifted)) return false;
  std::uint64_t next;
  if (__builtin_add_overflow(shifted, static_cast<std::uint64_t>(digit), &next)) {
    value = shifted;
    return false;
  }
  value = next;
  return true;
}

// One character after the leading blanks; false when the text is not a number.
bool ParseCharacter(ParseState& s, std::uint64_t& value, unsigned c) {
  if (c == ' ') {
    s.blank_seen = true;
    return true;
  }
  if (s.blank_seen || c < '0') return false;
  // Parse has already chosen base 16 from the end of the text, so the "h" only closes the number
  // here. "0x1Fh" fails because it carries both marks.
  if (s.automatic && (c == 'h' || c == 'H')) {
    s.blank_seen = true;
    return !s.hex_prefix;
  }
  // The digits before the "x" must all be zeros. With an explicit base of 16 this branch is off,
  // and "0x1F" fails at the "x".
  if (s.automatic && (c == 'x' || c == 'X') && s.digits_seen && !s.hex_prefix && value == 0) {
    s.base = 16;
    s.hex_prefix = true;
    s.digits_seen = false;
    return true;
  }
  const int digit = DigitValue(c);
  if (digit < 0 || static_cast<unsigned>(digit) >= s.base) return false;
  if (!AddDigit(value, s.base, digit)) return false;
  s.digits_seen = true;
  return true;
}

template <typename Char>
bool Parse(std::uint64_t& value, const Char* text, unsigned base) {
  using Unit = std::make_unsigned_t<Char>;
  const std::size_t length = text == nullptr ? 0 : TextLength(text);
  if (length == 0) return false;
  ParseState state;
  state.base = base;
  state.automatic = base == 10;
  // The suffix has to be found before the first digit is read: in base 10, "1Fh" would fail at the
  // F.
  if (state.automatic && EndsWithHexSuffix(text, length)) state.base = 16;
  std::size_t at = 0;
  while (at < length && text[at] == Char(' ')) ++at;
  value = 0;
  for (; at < length; ++at) {
    if (!ParseCharacter(state, value, static_cast<Unit>(text[at]))) return false;
  }
  // Blanks alone end up here with no digit seen and fail with `value` 0.
  return state.digits_seen;
}

std::uint64_t ReadDecimal(const char* text) {
  return text == nullptr ? 0 : std::strtoull(text, nullptr, 10);
}

// strtoull over at most 63 characters of `text`, stopping at a NUL.
std::uint64_t ReadDecimal(const char* text, std::size_t length) {
  // The copy gives strtoull a NUL to stop at, so digits beyond the given length are not read.
  char buffer[64];
  std::size_t copied = 0;
  if (text != nullptr) {
    for (; copied < length && copied < sizeof(buffer) - 1 && text[copied] != '\0'; ++copied) {
      buffer[copied] = text[copied];
    }
  }
  buffer[copied] = '\0';
  return std::strtoull(buffer, nullptr, 10);
}

}  // namespace

bool ParseNumber(std::uint64_t& value, const char16_t* text, unsigned base) {
  return Parse(value, text, base);
}

bool ParseNumberA(std::uint64_t& value, const char* text, unsigned base) {
  return Parse(value, text, base);
}

void StringToUInt32A(const char* text, std::uint32_t& value) {
  // The cast drops the high half: "4294967297" gives 1.
  value = static_cast<std::uint32_t>(ReadDecimal(text));
}

void StringToUInt32A(const char* text, std::size_t length, std::uint32_t& value) {
  value = static_cast<std::uint32_t>(ReadDecimal(text, length));
}

void StringToUInt64A(const char* text, std::size_t length, std::uint64_t& value) {
  value = ReadDecimal(text, length);
}

void StringToUInt64(const Common::String& text, std::uint64_t& value) {
  // The narrow copy is a temporary that lives until the end of the statement, so it outlasts the
  // strtoull call.
  value = ReadDecimal(NarrowCopy(text.c_str()).get());
}

void StringToUInt32(const Common::String& text, std::uint32_t& value) {
  value = static_cast<std::uint32_t>(ReadDecimal(NarrowCopy(text.c_str()).get()));
}

void StringToUInt32(const Common::String& text, std::size_t position, std::size_t length,
                    std::uint32_t& value) {
  // A position past the end gives an empty piece and so the value 0.
  if (position > text.size()) position = text.size();
  const Common::String piece = text.substr(position, length);
  value = static_cast<std::uint32_t>(ReadDecimal(NarrowCopy(piece.c_str()).get(), length));
}
