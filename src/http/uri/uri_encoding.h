// Percent-encoding of one URI component (a login, a password, a query value) with a
// per-call choice of the reserved characters that may stay as they are, and its decoding.
//
//   Http::EncodeSymbols("a b@c", 0) == "a%20b%40c"
//   Http::EncodeSymbols("a@c", Http::kUriAllowAt) == "a@c"
//   Http::DecodeSymbols("J%4a%4A") == "JJJ"      // a bad escape throws 0x260006
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Http {

// Bits of the allow mask: each lets its reserved characters pass EncodeSymbols.
inline constexpr std::uint32_t kUriAllowSlash = 1u << 0;  // '/' and '\'
inline constexpr std::uint32_t kUriAllowQuestion = 1u << 1;
inline constexpr std::uint32_t kUriAllowColon = 1u << 2;
inline constexpr std::uint32_t kUriAllowAmpersand = 1u << 3;
inline constexpr std::uint32_t kUriAllowEquals = 1u << 4;
inline constexpr std::uint32_t kUriAllowPlus = 1u << 5;
inline constexpr std::uint32_t kUriAllowAt = 1u << 6;
inline constexpr std::uint32_t kUriAllowPercent = 1u << 7;
inline constexpr std::uint32_t kUriAllowSemicolon = 1u << 8;

// "Incorrect symbol after the percent sign (%) in URI.", parameter "symbol".
inline constexpr std::uint32_t kUriIncorrectSymbol = 0x260005;
// "Failed to parse URL-encoded string.", parameter "string", caused by the above.
inline constexpr std::uint32_t kUriDecodeFailed = 0x260006;

// Never allowed: the blank and " # < > [ ] ^ ` { }; the reserved characters of the mask
// only when their bit is set; every other byte always.
bool IsAllowedUriChar(unsigned char c, std::uint32_t allowMask);

// Bytes from 0x20 to 0x7E that IsAllowedUriChar passes stay; every other byte becomes '%'
// and two lower-case hexadecimal digits (a blank is "%20", never '+').
std::string EncodeSymbols(std::string_view text, std::uint32_t allowMask);

// "%hh" with two hexadecimal digits (either case) becomes that byte; a '%' with fewer than
// two bytes after it and '+' stay. A '%' followed by a non-digit throws 0x260006.
std::string DecodeSymbols(std::string_view text);

// "0".."9", "a".."f" for 0..15; a larger value is a failed check and gives "0".
std::string HexDigitToString(unsigned value);
// The value of one hexadecimal digit; any other byte throws 0x260005.
unsigned StringToHexDigit(char c);

}  // namespace Http
