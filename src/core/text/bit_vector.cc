/*
 * Unpacks an array of 32-bit words into single booleans; a count of 0 empties the vector.
 */
#include "core/text/bit_vector.h"

void MakeBitVector(std::vector<bool>& out, const std::uint32_t* words, std::size_t count) {
  out.assign(32 * count, false);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = ((words[i / 32] >> (i % 32)) & 1u) != 0;
}
