// Fixed-format decimal and hexadecimal number output into a caller buffer
// that is large enough (decimal: 20 units plus NUL; hexadecimal: 16 digits
// plus "0x", "h" and NUL). Hexadecimal digits are always upper case.
//
//   char16_t buffer[24]; FormatHexDword(buffer, 0xBEEF, kFormatNul | kFormatHexPrefix);
//   // buffer == u"0x0000BEEF"
#pragma once

#include <cstdint>

// Decimal: each suppressed leading zero is written as a blank (right-aligned).
inline constexpr unsigned kFormatPadZeros = 0x1;
// Decimal: the 5 or 20 digit positions are first filled with blanks.
inline constexpr unsigned kFormatBlankField = 0x2;
// A terminating NUL after the last character written.
inline constexpr unsigned kFormatNul = 0x4;
// Hexadecimal: marker letters "X" and "H" instead of "x" and "h".
inline constexpr unsigned kFormatUpperMarkers = 0x10;
// Hexadecimal: "0x" prefix.
inline constexpr unsigned kFormatHexPrefix = 0x20;
// Hexadecimal: "0" prefix and "h" suffix ("0x" and "h" together with 0x20).
inline constexpr unsigned kFormatHexSuffix = 0x40;

void FormatDecimalWord(char16_t* buffer, std::uint16_t value, unsigned flags);
void FormatDecimalQword(char16_t* buffer, std::uint64_t value, unsigned flags);

void FormatHexByte(char16_t* buffer, std::uint8_t value, unsigned flags);
void FormatHexWord(char16_t* buffer, std::uint16_t value, unsigned flags);
void FormatHexDword(char16_t* buffer, std::uint32_t value, unsigned flags);
void FormatHexQword(char16_t* buffer, std::uint64_t value, unsigned flags);
void FormatHexByteA(char* buffer, std::uint8_t value, unsigned flags);
