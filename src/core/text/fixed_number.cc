/*
 * Writes numbers into a caller's buffer through one decimal and one hexadecimal template. The
 * public functions fix the width by type: 5 or 20 decimal positions, 2 to 16 hexadecimal digits.
 * Without kFormatNul nothing marks the end of the output.
 */
#include "core/text/fixed_number.h"

namespace {

// Writes the decimal digits of `value` in `positions` positions, from the
// largest power of ten down.
template <typename Char>
void FormatDecimal(Char* buffer, std::uint64_t value, int positions, unsigned flags) {
  // Without kFormatPadZeros the digits start at the left, so 42 in five positions leaves three
  // blanks behind it. With kFormatNul the NUL overwrites the first of them.
  if (flags & kFormatBlankField) {
    for (int i = 0; i < positions; ++i) buffer[i] = Char(' ');
  }
  std::uint64_t power = 1;
  // For 20 positions this reaches 10^19, which still fits in 64 unsigned bits.
  for (int i = 1; i < positions; ++i) power *= 10;
  Char* out = buffer;
  bool leading = true;
  for (; power > 0; power /= 10) {
    const auto digit = static_cast<unsigned>(value / power);
    value %= power;
    // The last position is written even for a zero, so 0 gives "0" and not an empty text.
    if (digit != 0 || !leading || power == 1) {
      *out++ = static_cast<Char>('0' + digit);
      leading = false;
    } else if (flags & kFormatPadZeros) {
      *out++ = Char(' ');
    }
  }
  if (flags & kFormatNul) *out = Char(0);
}

template <typename Char>
void FormatHex(Char* buffer, std::uint64_t value, int digits, unsigned flags) {
  const bool upper = (flags & kFormatUpperMarkers) != 0;
  Char* out = buffer;
  // Both markers share this one zero: 0x2A with both flags gives "0x2Ah".
  if (flags & (kFormatHexPrefix | kFormatHexSuffix)) *out++ = Char('0');
  if (flags & kFormatHexPrefix) *out++ = Char(upper ? 'X' : 'x');
  // Two digits start at shift 4 and end at 0; leading zeros are kept.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    *out++ = static_cast<Char>("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
  if (flags & kFormatHexSuffix) *out++ = Char(upper ? 'H' : 'h');
  if (flags & kFormatNul) *out = Char(0);
}

}  // namespace

void FormatDecimalWord(char16_t* buffer, std::uint16_t value, unsigned flags) {
  FormatDecimal(buffer, value, 5, flags);
}

void FormatDecimalQword(char16_t* buffer, std::uint64_t value, unsigned flags) {
  FormatDecimal(buffer, value, 20, flags);
}

void FormatHexByte(char16_t* buffer, std::uint8_t value, unsigned flags) {
  FormatHex(buffer, value, 2, flags);
}

void FormatHexWord(char16_t* buffer, std::uint16_t value, unsigned flags) {
  FormatHex(buffer, value, 4, flags);
}

void FormatHexDword(char16_t* buffer, std::uint32_t value, unsigned flags) {
  FormatHex(buffer, value, 8, flags);
}

void FormatHexQword(char16_t* buffer, std::uint64_t value, unsigned flags) {
  FormatHex(buffer, value, 16, flags);
}

void FormatHexByteA(char* buffer, std::uint8_t value, unsigned flags) {
  FormatHex(buffer, value, 2, flags);
}
