// Text converters: the UTF-8 codec's decoding (well-formed sequences, four-byte
// ones as surrogate pairs, malformed bytes as their own value), its encoding
// with the capacity rules, and the ICU converter's factory and error modes.
#include "core/processor/converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/processor/format_test_env.h"

namespace {

using Processor::Converter;
using Processor::String;

// Makes a new UTF-8 codec, type 1 of the factory, for each call, so no state passes from one
// conversion to the next. The decoding and encoding tables each go through two overloads, one
// taking a String and one a plain buffer, which must agree. Encoding tests build on
// AssertRecorder, since a buffer that is too small is reported through the assert hook as well as
// by the returned count. The ICU converter is built directly by encoding name.
std::unique_ptr<Converter> Utf8() { return std::unique_ptr<Converter>(Converter::Create(1)); }

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string units;
};

class Utf8DecodeTest : public testing::TestWithParam<DecodeCase> {};

// The returned count is in UTF-16 units, not bytes or characters: the four bytes of U+1F600 give
// 2. The longest row yields 4 units, well inside the buffer of 32.
TEST_P(Utf8DecodeTest, ToStringAndToBuffer) {
  const DecodeCase& c = GetParam();
  String out;
  EXPECT_EQ(Utf8()->ToUnicode(out, c.bytes.data(), c.bytes.size()), c.units.size());
  EXPECT_EQ(out.ToCommon(), c.units);
  char16_t buffer[32];
  const std::uint32_t n = Utf8()->ToUnicode(buffer, 32, c.bytes.data(), c.bytes.size());
  EXPECT_EQ(std::u16string(buffer, n), c.units);
}

// A sequence that breaks off yields its bytes one by one: in E2 82 41 the third byte is no
// continuation, so E2 and 82 become units of their own and 41 is read as "A". F4 90 80 80 would be
// 0x110000, just above the last code point 0x10FFFF, and is split the same way. ED A0 BD and ED B8
// 80 decode to D83D and DE00, which together are U+1F600. The row with a NUL passes its length, as
// a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8DecodeTest,
    testing::Values(
        DecodeCase{"Ascii", "abc", u"abc"}, DecodeCase{"TwoBytes", "\xC3\xA9", u"\u00E9"},
        DecodeCase{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
        DecodeCase{"FourBytesBecomeASurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        DecodeCase{"StrayContinuationIsLatin1", "\xA9", u"\u00A9"},
        DecodeCase{"InvalidLeadIsLatin1", "\xF5\xFF", u"\u00F5\u00FF"},
        DecodeCase{"LeadWithoutContinuation", "\xC3\x41", u"\u00C3A"},
        DecodeCase{"BrokenThirdByte", "\xE2\x82\x41", u"\u00E2\u0082A"},
        DecodeCase{"CutOffAtTheEnd", "a\xF0\x9F", u"a\u00F0\u009F"},
        DecodeCase{"AboveUnicodeRange", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        DecodeCase{"EncodedSurrogatesRoundTrip", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
        DecodeCase{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// "a" and "b" take two of the three places. The emoji needs two more and one is left, so
// conversion stops at 2 rather than leave half a pair.
TEST(Utf8DecodeTest, OutputCapacityEndsBeforeAHalfPair) {
  const std::string bytes = "ab\xF0\x9F\x98\x80";
  char16_t buffer[3] = {};
  EXPECT_EQ(Utf8()->ToUnicode(buffer, 3, bytes.data(), bytes.size()), 2u);
  EXPECT_EQ(std::u16string(buffer, 2), u"ab");
}

struct EncodeCase {
  const char* name;
  std::u16string units;
  std::string bytes;
};

// Uses WithParamInterface because AssertRecorder already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class Utf8EncodeTest : public format_test::AssertRecorder,
                       public testing::WithParamInterface<EncodeCase> {};

// No report may appear: the capacity rule asks for four bytes per unit, and the longest row has 3
// units, so 64 bytes are plenty.
TEST_P(Utf8EncodeTest, EachUnitOnItsOwn) {
  const EncodeCase& c = GetParam();
  char buffer[64];
  const std::uint32_t n =
      Utf8()->FromUnicode(buffer, sizeof buffer, c.units.data(), c.units.size());
  EXPECT_EQ(std::string(buffer, n), c.bytes);
  EXPECT_EQ(Utf8()->FromUnicode(buffer, sizeof buffer, String(c.units)), n);
  EXPECT_TRUE(format_test::Reports().empty());
}

// Each surrogate is encoded as three bytes of its own, so the output for a pair is not standard
// UTF-8. Standard four-byte input therefore does not come back as the same bytes after decoding
// and encoding, but the six-byte form does.
INSTANTIATE_TEST_SUITE_P(Table, Utf8EncodeTest,
                         testing::Values(EncodeCase{"Empty", u"", ""},
                                         EncodeCase{"Ascii", u"abc", "abc"},
                                         EncodeCase{"TwoBytes", u"\u00E9", "\xC3\xA9"},
                                         EncodeCase{"ThreeBytes", u"\u20AC", "\xE2\x82\xAC"},
                                         EncodeCase{"SurrogatePairIsSixBytes", u"\U0001F600",
                                                    "\xED\xA0\xBD\xED\xB8\x80"}),
                         [](const auto& info) { return std::string(info.param.name); });

class Utf8CapacityTest : public format_test::AssertRecorder {};

// Two euro signs need 6 bytes. The check computes 4/2 = 2, below the 4 it wants, and reports; the
// first sign still goes out as 3 bytes, the second does not fit in the last one, and that byte
// keeps its 'x'.
TEST_F(Utf8CapacityTest, SmallBufferAssertsAndWritesOnlyWhatFits) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  const std::u16string units = u"\u20AC\u20AC";
  EXPECT_EQ(Utf8()->FromUnicode(buffer, 4, units.data(), units.size()), 3u);
  EXPECT_EQ(std::string(buffer, 4), "\xE2\x82\xACx");
  ASSERT_EQ(format_test::Reports().size(), 1u);
  // The expected text holds the checked expression and the start of the source path, so rewording
  // the check or moving that source breaks this test.
  EXPECT_NE(
      format_test::Reports()[0].find(
          "buffer_in_size==0 || buf_out_size/buffer_in_size >=4, file processor/convert/conv_utf8"),
      std::string::npos);
}

TEST(Utf8ConverterTest, BoundsAndModes) {
  // Four bytes per unit, the same factor as in the capacity check, so a buffer of this size passes
  // it.
  EXPECT_EQ(Utf8()->MaxByteCount(10), 40u);
  EXPECT_EQ(Utf8()->MaxByteCount(String(u"abc")), 12u);
  EXPECT_FALSE(Utf8()->SetErrorMode(0));
  String bogus;
  // Bogus is ICU's mark for an invalid string, distinct from an empty one; it converts to nothing.
  bogus.setToBogus();
  char buffer[8];
  EXPECT_EQ(Utf8()->FromUnicode(buffer, sizeof buffer, bogus), 0u);
}

// The factory returns null for a number it does not know instead of falling back to a default, so
// callers have to test the result.
TEST(ConverterFactoryTest, KnownTypesOnly) {
  EXPECT_NE(std::unique_ptr<Converter>(Converter::Create(0)), nullptr);
  EXPECT_NE(std::unique_ptr<Converter>(Converter::Create(1)), nullptr);
  EXPECT_EQ(std::unique_ptr<Converter>(Converter::Create(7)), nullptr);
}

TEST(IcuConverterTest, ConvertsAndSetsModes) {
  Processor::ConverterICU latin1("ISO-8859-1");
  EXPECT_TRUE(latin1.SetErrorMode(0));
  // The last mode accepted before the conversions below, as 3 is refused.
  EXPECT_TRUE(latin1.SetErrorMode(2));
  EXPECT_FALSE(latin1.SetErrorMode(3));
  EXPECT_EQ(latin1.MaxByteCount(5), 5u);
  String out;
  EXPECT_EQ(latin1.ToUnicode(out, "caf\xE9", 4), 4u);
  EXPECT_EQ(out.ToCommon(), u"caf\u00E9");
  char bytes[8];
  EXPECT_EQ(latin1.FromUnicode(bytes, sizeof bytes, out), 4u);
  EXPECT_EQ(std::string(bytes, 4), "caf\xE9");
  // Stop mode: a character Latin-1 cannot hold fails the conversion.
  const std::u16string euro = u"\u20AC";
  EXPECT_EQ(latin1.FromUnicode(bytes, sizeof bytes, euro.data(), euro.size()), 0u);
}

// Construction succeeds even when ICU does not know the name. The failure shows in the later
// calls, which return false or 0.
TEST(IcuConverterTest, UnknownNameLeavesNoHandle) {
  Processor::ConverterICU none("no-such-encoding-xyz");
  EXPECT_FALSE(none.SetErrorMode(0));
  EXPECT_EQ(none.MaxByteCount(10), 0u);
  String out;
  EXPECT_EQ(none.ToUnicode(out, "abc", 3), 0u);
}

}  // namespace
