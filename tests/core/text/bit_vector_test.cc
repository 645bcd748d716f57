/*
 * Checks that MakeBitVector replaces the vector's content with 32 bits for each word, in word
 * order.
 */
#include "core/text/bit_vector.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bits(const std::vector<bool>& bits) {
  std::string text;
  for (const bool bit : bits) text += bit ? '1' : '0';
  return text;
}

TEST(MakeBitVector, TwoWordsGiveSixtyFourBitsLowestBitFirst) {
  // Bits 0, 2 and 31 are set in the first word, bits 1 and 8 in the second, which therefore stand
  // at 33 and 40.
  const std::uint32_t words[] = {0x80000005u, 0x00000102u};
  std::vector<bool> bits(3, true);  // replaced, not appended to
  MakeBitVector(bits, words, 2);
  ASSERT_EQ(bits.size(), 64u);
  EXPECT_EQ(Bits(bits),
            "10100000000000000000000000000001"
            "01000000100000000000000000000000");
}

TEST(MakeBitVector, NoWordsGiveNoBits) {
  std::vector<bool> bits(5, true);
  MakeBitVector(bits, nullptr, 0);
  EXPECT_TRUE(bits.empty());
}

}  // namespace
