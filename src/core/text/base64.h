// Base64 driven by caller-supplied tables. An alphabet maps each 6-bit value
// to its character; a decode table maps characters 0-127 to their 6-bit value
// or to one of the markers below. The caller sizes the buffers: n input bytes
// encode to at most 4 * ceil(n / 3) units; n characters decode to at most
// (3n + 6) / 4 bytes.
//
//   char16_t text[8]; char16_t* end = EncodeBase64(text, in, in + 2, kBase64Alphabet, true);
//   std::uint8_t* last = DecodeBase64(bytes, text, end, kBase64DecodeTable, true);  // null: bad
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kBase64Invalid = 64;
inline constexpr std::uint8_t kBase64Skip = 65;  // ignored wherever it stands
inline constexpr std::uint8_t kBase64Pad = 66;

// "A-Z a-z 0-9 + /".
extern const std::uint8_t kBase64Alphabet[64];
// The URL-safe alphabet (RFC 4648 section 5): "-" and "_" for 62 and 63.
extern const std::uint8_t kBase64UrlAlphabet[64];
// Its inverse; TAB, LF, CR and space are skipped; "=" pads.
extern const std::uint8_t kBase64DecodeTable[128];
// The URL-safe form ("-" and "_" for 62 and 63; "+" and "/" invalid); same
// skip and padding characters.
extern const std::uint8_t kBase64UrlDecodeTable[128];

// Answers the end of the written units. `pad` appends "=" up to 4 characters.
char16_t* EncodeBase64(char16_t* out, const std::uint8_t* begin, const std::uint8_t* end,
                       const std::uint8_t* alphabet, bool pad);
// The same into 8-bit characters.
char* EncodeBase64A(char* out, const std::uint8_t* begin, const std::uint8_t* end,
                    const std::uint8_t* alphabet, bool pad);

// Answer the end of the written bytes, or null when the input is not Base64.
// `strict` requires complete groups and both padding characters.
std::uint8_t* DecodeBase64(std::uint8_t* out, const char16_t* begin, const char16_t* end,
                           const std::uint8_t* table, bool strict);
std::uint8_t* DecodeBase64A(std::uint8_t* out, const char* begin, const char* end,
                            const std::uint8_t* table, bool strict);
