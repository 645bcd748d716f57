// MD5 digests (RFC 1321) for fingerprinting files and protected data sets.
// Not for security decisions: MD5 collisions are cheap to make.
//
//   Md5Context context;
//   Md5Init(context);
//   Md5Update(context, data, size);  // as often as needed
//   std::uint8_t digest[16];
//   Md5Final(context, digest);       // also clears the context
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
  std::uint32_t state[4];  // A, B, C, D
  std::uint64_t count;     // bytes fed so far
  std::uint8_t block[64];  // the partial input block
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* bytes, std::size_t length);
void Md5Final(Md5Context& context, std::uint8_t digest[16]);
