// Bit tables kept as arrays of 32-bit words, unpacked into a vector of booleans so that
// lookups index bits directly.
//
//   static const std::uint32_t kWords[] = {0x00000005, 0x80000000};
//   std::vector<bool> bits;
//   MakeBitVector(bits, kWords, 2);    // 64 bits: 0 and 2 set, and 63
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Replaces `out` by 32 × count bits; bit i is bit (i mod 32) of words[i / 32], counted
// from the least significant bit.
void MakeBitVector(std::vector<bool>& out, const std::uint32_t* words, std::size_t count);
