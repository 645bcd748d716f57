/*
 * Checks conversion between UTF-16 and UTF-8 in both directions, first with tables of exact
 * results and then with a round trip over code points. The low-level functions take a pointer and
 * a limit, stop at a NUL or at that limit, whichever comes first, and replace the previous output.
 * Malformed UTF-8 still yields text there, with a false result as the warning, while the Common
 * wrapper turns the same condition into an exception.
 */
#include "core/text/utf.h"

#include <gtest/gtest.h>

#include "core/error/error.h"

namespace {

struct ToUtf8Case {
  const char* name;
  Common::String units;  // may hold an embedded NUL
  // The number of units that may be read; with kNoLimit the NUL ends the text.
  std::size_t max_units;
  std::string bytes;
};

class Utf16ToUtf8Test : public testing::TestWithParam<ToUtf8Case> {};

TEST_P(Utf16ToUtf8Test, WritesExpectedBytes) {
  const ToUtf8Case& c = GetParam();
  std::string out = "stale";
  EXPECT_TRUE(Utf16ToUtf8(out, c.units.data(), c.max_units));
  EXPECT_EQ(out, c.bytes);
}

using S = Common::String;
// A surrogate without its partner is not an error: it is encoded by itself in three bytes, so D800
// gives ED A0 80. A proper pair is joined first, D83D DE00 being U+1F600 in four bytes. A limit of
// 1 cuts that pair, and its first half is then written as if it stood alone.
const ToUtf8Case kToUtf8Cases[] = {
    {"Ascii", u"Az~", kNoLimit, "Az~"},
    {"TwoBytes", u"\u00E9\u07FF", kNoLimit, "\xC3\xA9\xDF\xBF"},
    {"ThreeBytes", u"\u0800\u20AC\uFFFF", kNoLimit, "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
    {"SurrogatePair", S{0xD83D, 0xDE00}, kNoLimit, "\xF0\x9F\x98\x80"},
    {"HighestPair", S{0xDBFF, 0xDFFF}, kNoLimit, "\xF4\x8F\xBF\xBF"},
    {"LoneHigh", S{0xD800}, kNoLimit, "\xED\xA0\x80"},
    {"LoneLow", S{0xDC00, u'a'}, kNoLimit,
     "\xED\xB0\x80"
     "a"},
    {"ReversedPair", S{0xDE00, 0xD83D}, kNoLimit, "\xED\xB8\x80\xED\xA0\xBD"},
    {"PairCutByCount", S{0xD83D, 0xDE00}, 1, "\xED\xA0\xBD"},
    {"StopsAtCount", u"abc", 2, "ab"},
    {"ZeroCount", u"abc", 0, ""},
    {"StopsAtEmbeddedNul", S{u'a', 0, u'b'}, kNoLimit, "a"},
};
INSTANTIATE_TEST_SUITE_P(Table, Utf16ToUtf8Test, testing::ValuesIn(kToUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ToUtf16Case {
  const char* name;
  std::string bytes;  // may hold an embedded NUL
  std::size_t max_bytes;
  Common::String units;
  // The expected return value; the units are compared even when it is false.
  bool well_formed;
};

class Utf8ToUtf16Test : public testing::TestWithParam<ToUtf16Case> {};

TEST_P(Utf8ToUtf16Test, WritesExpectedUnitsAndFlag) {
  const ToUtf16Case& c = GetParam();
  Common::String out = u"stale";
  EXPECT_EQ(Utf8ToUtf16(out, c.bytes.data(), c.max_bytes), c.well_formed);
  EXPECT_EQ(out, c.units);
}

constexpr char16_t kBad = 0xFFFD;
// Overlong forms are decoded and merely flagged: C1 81 gives A with false. F4 90 80 80 is complete
// but lies above 10FFFF, so four bytes give one replacement. A broken sequence gives one
// replacement per bad byte and reading resumes at the next: E0 80 41 gives two replacements and
// then A. Bytes beyond the NUL or the limit do not affect the flag, so FF with a limit of 0 is
// still well formed.
const ToUtf16Case kToUtf16Cases[] = {
    {"Ascii", "Az~", kNoLimit, u"Az~", true},
    {"TwoBytes", "\xC3\xA9", kNoLimit, u"\u00E9", true},
    {"ThreeBytes", "\xE2\x82\xAC", kNoLimit, u"\u20AC", true},
    {"FourBytes", "\xF0\x9F\x98\x80", kNoLimit, S{0xD83D, 0xDE00}, true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", kNoLimit, S{0xDBFF, 0xDFFF}, true},
    {"EncodedSurrogateKept", "\xED\xA0\x80", kNoLimit, S{0xD800}, true},
    {"OverlongTwo", "\xC1\x81", kNoLimit, u"A", false},
    {"OverlongThree", "\xE0\x81\x81", kNoLimit, u"A", false},
    {"OverlongFour", "\xF0\x80\x81\x81", kNoLimit, u"A", false},
    {"AboveUnicode", "\xF4\x90\x80\x80", kNoLimit, S{kBad}, false},
    {"WrongContinuation", "\xE0\x80\x41", kNoLimit, S{kBad, kBad, u'A'}, false},
    {"TruncatedAtEnd", "\xE2\x82", kNoLimit, S{kBad, kBad}, false},
    {"TruncatedByCount", "\xE2\x82\xAC", 2, S{kBad, kBad}, false},
    {"StrayContinuation",
     "a\x80"
     "b",
     kNoLimit, S{u'a', kBad, u'b'}, false},
    {"LeadF8", "\xF8\x88\x80\x80\x80", kNoLimit, S{kBad, kBad, kBad, kBad, kBad}, false},
    {"LeadFF",
     "\xFF"
     "a",
     kNoLimit, S{kBad, u'a'}, false},
    {"StopsAtEmbeddedNul", std::string("a\0\xFF", 3), kNoLimit, u"a", true},
    {"StopsAtCount", "abc", 2, u"ab", true},
    {"ZeroCount", "\xFF", 0, u"", true},
};
INSTANTIATE_TEST_SUITE_P(Table, Utf8ToUtf16Test, testing::ValuesIn(kToUtf16Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8RoundTrip, EveryCodePointSurvives) {
  // Starts at 1 because a zero unit would end the text. Every value below 0x10000 is visited, then
  // each 97th, which keeps the run short.
  for (char32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 97)) {
    // Surrogate values are not characters, and the tables cover them.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    Common::String units;
    if (cp < 0x10000) {
      units.push_back(static_cast<char16_t>(cp));
    } else {
      // Taking away 0x10000 leaves twenty bits, ten for each half: 1F600 becomes F600, whose upper
      // bits 3D give D83D and lower bits 200 give DE00. The low half can skip the subtraction
      // because 0x10000 has no bits there.
      units.push_back(static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    }
    std::string bytes;
    // With no limit given, the conversion relies on the NUL that c_str() guarantees.
    Utf16ToUtf8(bytes, units.c_str(), kNoLimit);
    Common::String back;
    ASSERT_TRUE(Utf8ToUtf16(back, bytes.data(), bytes.size()))
        << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(back, units) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// An encoded surrogate is accepted, so the lone units that ConvertToUtf8 writes can be read back.
TEST(ConvertFromUtf8, AcceptsWellFormedTextWithEncodedSurrogate) {
  EXPECT_EQ(Common::ConvertFromUtf8("x\xED\xA0\x80"), (S{u'x', 0xD800}));
}

TEST(ConvertFromUtf8, ThrowsOnMalformedText) {
  try {
    // The valid start does not help: one overlong pair makes the whole call throw.
    Common::ConvertFromUtf8("ok\xC1\x81");
    FAIL() << "no error thrown";
  } catch (const Common::Error& e) {
    EXPECT_EQ(e.Code(), 0xE60004u);
    EXPECT_EQ(e.Message(), u"Failed to convert text from UTF-8 to UTF-16.");
    EXPECT_STREQ(e.File(), "enterprise/common/strings/utf8");
    EXPECT_STREQ(e.Function(), "ConvertFromUtf8");
  }
}

TEST(ConvertToUtf8, StopsAtFirstNulUnit) {
  // The string knows its full length, yet the unit after the NUL is dropped.
  EXPECT_EQ(Common::ConvertToUtf8(S{u'a', 0xD800, 0, u'b'}), "a\xED\xA0\x80");
}

}  // namespace
