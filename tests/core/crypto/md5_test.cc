// MD5 against the RFC 1321 test suite and inputs around the padding boundary.
#include "core/crypto/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Computes digests through the init, update and final calls and compares them as lowercase hex
// with known values. The parameterized test feeds each input whole, byte by byte and in 63-byte
// pieces, and the three results must agree, so the digest may not depend on how the input is
// split. Two further tests cover a long input and the wiping of the context by the final call.
std::string Hex(const std::uint8_t (&digest)[16]) {
  std::string text;
  // Room for two digits and the terminator. The 02 in the format keeps leading zeros, as in the
  // digest of "a", which starts with 0c.
  char byte[3];
  for (std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

// Digest of input fed in pieces of `piece` bytes (0: one update).
std::string Md5Of(const std::string& input, std::size_t piece) {
  Md5Context context;
  Md5Init(context);
  // Zero needs its own branch, since a loop stepping by zero would never end. With any other piece
  // size, an empty input makes no update call at all.
  if (piece == 0) {
    Md5Update(context, input.data(), input.size());
  } else {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      // The last piece may be shorter: 80 bytes in pieces of 63 are fed as 63 and 17.
      Md5Update(context, input.data() + at, std::min(piece, input.size() - at));
    }
  }
  std::uint8_t digest[16];
  Md5Final(context, digest);
  return Hex(digest);
}

struct Md5Case {
  std::string input;
  const char* digest;
};

class Md5Test : public testing::TestWithParam<Md5Case> {};

TEST_P(Md5Test, MatchesKnownDigest) {
  const Md5Case& c = GetParam();
  EXPECT_EQ(Md5Of(c.input, 0), c.digest);
  EXPECT_EQ(Md5Of(c.input, 1), c.digest) << "one-byte updates";
  // Blocks are 64 bytes, so 63 leaves a block one byte short and the next update has to complete
  // it and carry on. 128 bytes arrive as 63, 63 and 2.
  EXPECT_EQ(Md5Of(c.input, 63), c.digest) << "updates across block edges";
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Test,
    testing::Values(
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                "7890",
                "57edf4a22be3c955ac49da2e2107b67a"}));

// 55 bytes still fit the length in the last block; 56 to 63 need one more.
INSTANTIATE_TEST_SUITE_P(
    PaddingEdges, Md5Test,
    testing::Values(Md5Case{std::string(55, 'q'), "c932e1b1a97de537d13e0dddd96da42b"},
                    Md5Case{std::string(56, 'q'), "266ea7b18061f04ebe140d63ce648567"},
                    Md5Case{std::string(57, 'q'), "24cc260ec785c4caf68652001f828615"},
                    Md5Case{std::string(63, 'q'), "7b7cb022759a9f373ef24bf92c05204f"},
                    Md5Case{std::string(64, 'q'), "40bfc24c764552cb38083a62855664aa"},
                    Md5Case{std::string(65, 'q'), "4f8d62f3cf50e436dfe277c67b321fbc"},
                    Md5Case{std::string(128, 'q'), "d54e2c26b7f6d2bb0fe3d3b7ad28a2d1"}));

TEST(Md5LongTest, MillionA) {
  // This takes 244 full updates and a last one of 576 bytes.
  EXPECT_EQ(Md5Of(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5FinalTest, ClearsTheContext) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, "abc", 3);
  std::uint8_t digest[16];
  Md5Final(context, digest);
  const Md5Context zero{};
  // The update left state and input in the context, so only the final call can have zeroed it.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

}  // namespace
