#include "core/crypto/md5.h"

#include <cstring>

namespace {

// floor(abs(sin(i + 1)) * 2^32), RFC 1321 section 3.4.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void StoreLe32(std::uint32_t value, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The round function and message word of step i (0..63).
std::uint32_t RoundValue(int i, std::uint32_t b, std::uint32_t c, std::uint32_t d, int& word) {
  switch (i / 16) {
    case 0:
      word = i;
      return (b & c) | (~b & d);
    case 1:
      word = (5 * i + 1) % 16;
      return (d & b) | (~d & c);
    case 2:
      word = (3 * i + 5) % 16;
      return b ^ c ^ d;
    default:
      word = (7 * i) % 16;
      return c ^ (b | ~d);
  }
}

void Compress(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLe32(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int word = 0;
    const std::uint32_t f = RoundValue(i, b, c, d, word) + a + kSine[i] + m[word];
    a = d;
    d = c;
    c = b;
    b += RotateLeft(f, kShift[i / 16][i % 4]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Init(Md5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.count = 0;
  std::memset(context.block, 0, sizeof context.block);
}

void Md5Update(Md5Context& context, const void* bytes, std::size_t length) {
  const auto* input = static_cast<const std::uint8_t*>(bytes);
  std::size_t used = static_cast<std::size_t>(context.count % 64);
  context.count += length;
  while (length > 0) {
    const std::size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context.block + used, input, take);
    used += take;
    input += take;
    length -= take;
    if (used == 64) {
      Compress(context.state, context.block);
      used = 0;
    }
  }
}

void Md5Final(Md5Context& context, std::uint8_t digest[16]) {
  const std::uint64_t bits = context.count * 8;
  std::size_t used = static_cast<std::size_t>(context.count % 64);
  context.block[used++] = 0x80;
  if (used > 56) {  // no room for the length: one more block
    std::memset(context.block + used, 0, 64 - used);
    Compress(context.state, context.block);
    used = 0;
  }
  std::memset(context.block + used, 0, 56 - used);
  for (int i = 0; i < 8; ++i) context.block[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Compress(context.state, context.block);
  for (int i = 0; i < 4; ++i) StoreLe32(context.state[i], digest + 4 * i);
  std::memset(&context, 0, sizeof context);
}
