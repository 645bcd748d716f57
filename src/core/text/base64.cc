/*
 * Converts bytes to Base64 and back, with one template per direction shared by the 8-bit and
 * 16-bit entry points. Decoding classifies each character through the caller's table, gathers four
 * 6-bit values and writes three bytes; the first padding character hands the rest of the input to
 * a final check. Encoding needs the alphabet that matches the table used for decoding. Neither
 * direction checks the size of the output, and a failed decode may already have written part of
 * it.
 */
#include "core/text/base64.h"

#include <type_traits>

namespace {

// Table entry of a character, kBase64Invalid above 127 or for unknown markers.
template <typename Char>
std::uint8_t Classify(Char c, const std::uint8_t* table) {
  // Goes through the unsigned type because char may be signed: byte 0xE9 becomes 233 and is
  // refused, where a negative value would index before the table.
  const auto value = static_cast<std::make_unsigned_t<Char>>(c);
  if (value > 127) return kBase64Invalid;
  return table[value] <= kBase64Pad ? table[value] : kBase64Invalid;
}

// After a padding character following `count` data characters: emits the
// last bytes and checks what may follow. Null when the input is bad.
template <typename Char>
std::uint8_t* FinishPadded(std::uint8_t* out, const std::uint8_t* group, int count,
                           const Char* next, const Char* end, const std::uint8_t* table,
                           bool strict) {
  // One data character carries 6 bits, too few for a byte, so "A===" and a lone "=" are refused.
  if (count < 2) return nullptr;
  *out++ = static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4);
  // Three data characters hold 18 bits, of which the last two are dropped unchecked: "QUI=" and
  // "QUJ=" both give the bytes of "AB".
  if (count == 3) *out++ = static_cast<std::uint8_t>(group[1] << 4 | group[2] >> 2);
  // Two data characters take two padding characters, and the caller has already read the first.
  // After three, none is due.
  bool second_pad_due = count == 2;
  // Only skipped characters and the padding still due may follow, so joined texts such as
  // "QQ==QQ==" are refused.
  for (; next != end; ++next) {
    const std::uint8_t entry = Classify(*next, table);
    if (entry == kBase64Skip) continue;
    // Lenient mode also admits the second padding character it does not require.
    if (entry != kBase64Pad || !second_pad_due) return nullptr;
    second_pad_due = false;
  }
  // "QQ=" passes in lenient mode and fails in strict mode.
  return strict && second_pad_due ? nullptr : out;
}

template <typename Char>
std::uint8_t* Decode(std::uint8_t* out, const Char* begin, const Char* end,
                     const std::uint8_t* table, bool strict) {
  std::uint8_t group[4];
  int count = 0;
  for (const Char* at = begin; at != end; ++at) {
    const std::uint8_t entry = Classify(*at, table);
    // The group is kept across skipped characters, so a line break may fall inside it.
    if (entry == kBase64Skip) continue;
    if (entry == kBase64Invalid) return nullptr;
    if (entry == kBase64Pad) return FinishPadded(out, group, count, at + 1, end, table, strict);
    // Values 0 to 63 alone get here, since the three markers were handled above.
    group[count++] = entry;
    // "TWFu" gives 19, 22, 5, 46 and so the bytes 77, 97, 110 ("Man"). The casts cut off the bits
    // that belong to the previous byte.
    if (count == 4) {
      *out++ = static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4);
      *out++ = static_cast<std::uint8_t>(group[1] << 4 | group[2] >> 2);
      *out++ = static_cast<std::uint8_t>(group[2] << 6 | group[3]);
      count = 0;
    }
  }
  // Empty input, or input of skipped characters only, succeeds with zero bytes: the result is
  // `out`, not null.
  if (count == 0) return out;
  // The input ended inside a group without padding. Lenient mode accepts two or three characters,
  // so "QQ" gives the single byte 65.
  if (strict || count == 1) return nullptr;
  *out++ = static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4);
  if (count == 3) *out++ = static_cast<std::uint8_t>(group[1] << 4 | group[2] >> 2);
  return out;
}

}  // namespace

const std::uint8_t kBase64Alphabet[64] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
    'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/',
};

const std::uint8_t kBase64UrlAlphabet[64] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
    'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '_',
};

// standard: 64 invalid, 65 skip (TAB, LF, CR, space), 66 padding ("=").
const std::uint8_t kBase64DecodeTable[128] = {
    64, 64, 64, 64, 64, 64, 64, 64, 64, 65, 65, 64, 64, 65, 64, 64,  // 0x00
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,  // 0x10
    65, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 62, 64, 64, 64, 63,  // 0x20
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 64, 64, 64, 66, 64, 64,  // 0x30
    64, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  // 0x40
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 64, 64, 64, 64, 64,  // 0x50
    64, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,  // 0x60
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 64, 64, 64, 64, 64,  // 0x70
};

// URL-safe: 64 invalid, 65 skip (TAB, LF, CR, space), 66 padding ("=").
const std::uint8_t kBase64UrlDecodeTable[128] = {
    64, 64, 64, 64, 64, 64, 64, 64, 64, 65, 65, 64, 64, 65, 64, 64,  // 0x00
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,  // 0x10
    65, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 62, 64, 64,  // 0x20
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 64, 64, 64, 66, 64, 64,  // 0x30
    64, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  // 0x40
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 64, 64, 64, 64, 63,  // 0x50
    64, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,  // 0x60
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 64, 64, 64, 64, 64,  // 0x70
};

namespace {

// Writes no terminating NUL; the returned end is the only record of the length.
template <typename Char>
Char* Encode(Char* out, const std::uint8_t* begin, const std::uint8_t* end,
             const std::uint8_t* alphabet, bool pad) {
  const std::uint8_t* at = begin;
  // Comparing the remaining distance keeps `at` from being moved past `end`.
  for (; end - at >= 3; at += 3) {
    *out++ = alphabet[at[0] >> 2];
    *out++ = alphabet[(at[0] & 0x03) << 4 | at[1] >> 4];
    *out++ = alphabet[(at[1] & 0x0F) << 2 | at[2] >> 6];
    *out++ = alphabet[at[2] & 0x3F];
  }
  if (at == end) return out;
  const bool pair = end - at == 2;
  // With one byte left, at[1] would lie beyond the input; zero stands in for its bits.
  const std::uint8_t second = pair ? at[1] : 0;
  *out++ = alphabet[at[0] >> 2];
  *out++ = alphabet[(at[0] & 0x03) << 4 | second >> 4];
  if (pair) *out++ = alphabet[(second & 0x0F) << 2];
  if (pad) {
    // One leftover byte gives two characters and "==", two give three characters and "=": byte
    // 0x41 becomes "QQ==".
    if (!pair) *out++ = '=';
    *out++ = '=';
  }
  return out;
}

}  // namespace

char16_t* EncodeBase64(char16_t* out, const std::uint8_t* begin, const std::uint8_t* end,
                       const std::uint8_t* alphabet, bool pad) {
  return Encode(out, begin, end, alphabet, pad);
}

char* EncodeBase64A(char* out, const std::uint8_t* begin, const std::uint8_t* end,
                    const std::uint8_t* alphabet, bool pad) {
  return Encode(out, begin, end, alphabet, pad);
}

// Test the result for null before subtracting `out` to get the length.
std::uint8_t* DecodeBase64(std::uint8_t* out, const char16_t* begin, const char16_t* end,
                           const std::uint8_t* table, bool strict) {
  return Decode(out, begin, end, table, strict);
}

std::uint8_t* DecodeBase64A(std::uint8_t* out, const char* begin, const char* end,
                            const std::uint8_t* table, bool strict) {
  return Decode(out, begin, end, table, strict);
}
