/*
 * Checks the percent-encoding and decoding of URI text, the character classes behind them and the
 * helpers for single hex digits. Encoding and decoding run from tables: each row becomes a named
 * test that passes its text to the function and compares the whole result. The error tests follow
 * a failed decode from the outer error to its cause. Together the rows fix lowercase escapes on
 * output, either case on input, and a lenient end of text.
 */
#include "http/uri/uri_encoding.h"

#include <gtest/gtest.h>

#include "http/http_test_util.h"
#include "support/assert_recorder.h"

namespace {

using HttpTest::Thrown;
using HttpTest::Utf8;

struct EncodeCase {
  const char* name;
  std::string text;
  // Bits that let otherwise escaped characters through: 0 opens none of them, 0x1FF all that can
  // be opened.
  std::uint32_t mask;
  std::string encoded;
};

class EncodeSymbolsTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeSymbolsTest, Encodes) {
  EXPECT_EQ(Http::EncodeSymbols(GetParam().text, GetParam().mask), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeSymbolsTest,
    testing::Values(
        EncodeCase{"Reserved", " @:/\\?&=+%;", 0, "%20%40%3a%2f%5c%3f%26%3d%2b%25%3b"},
        EncodeCase{"NeverAllowed", "\"#<>[]^`{}", 0x1FF, "%22%23%3c%3e%5b%5d%5e%60%7b%7d"},
        EncodeCase{"AlwaysAllowed", "aZ09!$'()*,-._|~", 0, "aZ09!$'()*,-._|~"},
        EncodeCase{"Utf8AndControl", "\xC3\xA9\t\x7F", 0, "%c3%a9%09%7f"},
        EncodeCase{"AtAllowed", "u@h", Http::kUriAllowAt, "u@h"},
        EncodeCase{"AllReservedAllowed", "/\\?:&=+@%;", 0x1FF, "/\\?:&=+@%;"},
        EncodeCase{"OtherBitsKeepTheirCharacters", "a:b@c", Http::kUriAllowColon, "a:b%40c"}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the 95 characters from 0x20 to 0x7E, 11 are refused even with the full mask and 74 pass with
// none. The remaining 95 - 11 - 74 = 10 depend on the mask: they are the ten of the
// AllReservedAllowed row.
TEST(UriCharClasses, CountsOfThePrintableRange) {
  int never = 0;
  int always = 0;
  for (int c = 0x20; c <= 0x7E; ++c) {
    const bool open = Http::IsAllowedUriChar(static_cast<unsigned char>(c), 0);
    const bool masked = Http::IsAllowedUriChar(static_cast<unsigned char>(c), 0x1FF);
    never += !masked;
    always += open;
  }
  EXPECT_EQ(never, 11);
  EXPECT_EQ(always, 74);
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::string decoded;
};

class DecodeSymbolsTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeSymbolsTest, Decodes) {
  EXPECT_EQ(Http::DecodeSymbols(GetParam().text), GetParam().decoded);
}

// An escape cut short by the end of the text is kept as it stands, while a complete one with a bad
// digit is an error, as the tests below show.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeSymbolsTest,
                         testing::Values(DecodeCase{"Blank", "a%20b", "a b"},
                                         DecodeCase{"BothCases", "%4A%4a", "JJ"},
                                         DecodeCase{"TrailingPercent", "ab%", "ab%"},
                                         DecodeCase{"PercentAndOneByte", "ab%4", "ab%4"},
                                         DecodeCase{"PlusStays", "a+b", "a+b"},
                                         DecodeCase{"RoundTrip", "%c3%a9%3a%40", "\xC3\xA9:@"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeSymbols, BadEscapeNamesTheFirstBadByte) {
  const Common::Error error = Thrown([] { Http::DecodeSymbols("x%g1y"); });
  EXPECT_EQ(error.Code(), Http::kUriDecodeFailed);
  EXPECT_EQ(Utf8(error.Message()), "Failed to parse URL-encoded string.");
  EXPECT_STREQ(error.FindNarrow("string"), "x%g1y");
  const Common::Error cause = error.Reason();
  EXPECT_EQ(cause.Code(), Http::kUriIncorrectSymbol);
  EXPECT_EQ(Utf8(cause.Message()), "Incorrect symbol after the percent sign (%) in URI.");
  EXPECT_EQ(Utf8(cause.FindWide("symbol")), "g");
  EXPECT_STREQ(cause.Names(), "symbol,$module");
  EXPECT_STREQ(error.Names(), "string,$module");
}

// The 4 is a valid digit, so the cause must name the second byte, not the first after the percent
// sign.
TEST(DecodeSymbols, SecondDigitBadToo) {
  const Common::Error error = Thrown([] { Http::DecodeSymbols("%4z"); });
  EXPECT_EQ(Utf8(error.Reason().FindWide("symbol")), "z");
}

TEST(HexDigits, BothDirections) {
  EXPECT_EQ(Http::HexDigitToString(0), "0");
  EXPECT_EQ(Http::HexDigitToString(11), "b");
  EXPECT_EQ(Http::StringToHexDigit('F'), 15u);
  // 16 is no hex digit: the call reports one assertion and still returns "0", so the recorder has
  // to be in place before it.
  test_support::AssertRecorder recorder;
  EXPECT_EQ(Http::HexDigitToString(16), "0");
  EXPECT_EQ(recorder.Count("Assertion failed: false, file core/common/uri/utils, line 132"), 1);
}

}  // namespace
