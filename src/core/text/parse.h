// Number parsing. ParseNumber checks the whole text and, called with base 10,
// also takes hexadecimal written as "0x1F" or "1Fh"; the StringToUInt forms
// read a decimal prefix the way strtoull does and report nothing.
//
//   std::uint64_t v; bool ok = ParseNumber(v, u"1Fh", 10);   // v == 31, ok
//   std::uint32_t n; StringToUInt32A(" 42 apples", n);       // n == 42
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text/common_string.h"

// True when the whole NUL-terminated text is a number in `base` (blanks may
// lead and trail). On failure `value` holds what was accumulated so far.
bool ParseNumber(std::uint64_t& value, const char16_t* text, unsigned base);
bool ParseNumberA(std::uint64_t& value, const char* text, unsigned base);

// Decimal prefix as strtoull reads it (white space and a sign accepted; no
// digits gives 0). The 32-bit forms keep the low 32 bits. The forms with a
// length read at most 63 characters.
void StringToUInt32A(const char* text, std::uint32_t& value);
void StringToUInt32A(const char* text, std::size_t length, std::uint32_t& value);
void StringToUInt64A(const char* text, std::size_t length, std::uint64_t& value);
// The UTF-16 forms read the low byte of each unit.
void StringToUInt64(const Common::String& text, std::uint64_t& value);
void StringToUInt32(const Common::String& text, std::uint32_t& value);
void StringToUInt32(const Common::String& text, std::size_t position, std::size_t length,
                    std::uint32_t& value);
