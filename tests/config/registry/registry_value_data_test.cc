// The text form of registry values: what each kind stores, what stored texts read as, and
// a table of data that must come back unchanged through a registry file.
#include <gtest/gtest.h>

#include <limits>

#include "config/registry/reg_value_data.h"
#include "registry_test_util.h"

namespace {

using Common::RegValueData;

// Copies by range and not up to a terminator, so zero bytes inside the text are kept.
RegValueData Bytes(const std::string& s) { return Common::RegBinary(s.begin(), s.end()); }

// The type number travels with the bytes and is stored in front of them in the text form.
RegValueData Typed(std::uint32_t type, const std::string& s) {
  return Common::TypedBinaryValue{type, Common::RegBinary(s.begin(), s.end())};
}

struct FormatCase {
  const char* label;
  RegValueData data;
  const char16_t* kind;
  const char16_t* text;
};

class ValueFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ValueFormat, StoresTheKindNameAndTheQuotedBody) {
  const FormatCase& c = GetParam();
  // The name is looked up by the index of the active alternative, so the order of the alternatives
  // in RegValueData and the order of the names have to agree.
  EXPECT_EQ(Common::String(Common::RegValueKindName(c.data.index())), c.kind);
  EXPECT_EQ(Common::FormatRegValueText(c.data), c.text);
}

// Inner quotes are not escaped, only one outer pair is added. Strings of a list are joined with
// line feeds, so "a", "", "b" becomes a, two line feeds, b. An empty list gives just the two
// quotes, which read back as a list of one empty string, so it cannot be part of the round trip
// table below. Typed data is eight upper-case hex digits, a semicolon and Base64: type 0x1F
// without bytes gives "0000001F;".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueFormat,
    ::testing::Values(
        FormatCase{"StringWithQuotes", Common::String(u"say \"hi\""), u"TString",
                   u"\"say \"hi\"\""},
        FormatCase{"EmptyMultiString", Common::RegMultiString{}, u"TMultiString", u"\"\""},
        FormatCase{"MultiString", Common::RegMultiString{u"a", u"", u"b"}, u"TMultiString",
                   u"\"a\n\nb\""},
        FormatCase{"DwordMax", std::uint32_t{4294967295u}, u"Tdword", u"\"4294967295\""},
        FormatCase{"DwordZero", std::uint32_t{0}, u"Tdword", u"\"0\""},
        FormatCase{"QwordMax", std::numeric_limits<std::uint64_t>::max(), u"Tqword",
                   u"\"18446744073709551615\""},
        FormatCase{"Binary", Bytes("abc"), u"TBinaryValue", u"\"YWJj\""},
        FormatCase{"BinaryPadded", Bytes("ab"), u"TBinaryValue", u"\"YWI=\""},
        FormatCase{"EmptyBinary", Bytes(""), u"TBinaryValue", u"\"\""},
        FormatCase{"TypedEmpty", Typed(0x1F, ""), u"TTypedBinaryValue", u"\"0000001F;\""},
        FormatCase{"Typed", Typed(0xABCDEF01u, "abc"), u"TTypedBinaryValue", u"\"ABCDEF01;YWJj\""}),
    [](const auto& info) { return std::string(info.param.label); });

struct ParseCase {
  const char* label;
  const char16_t* kind;
  const char16_t* text;
  std::uint32_t code;  // 0: reads as `data`
  // Left as {} in the failing cases, where it is never compared.
  RegValueData data;
};

class ValueParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ValueParse, ReadsTheStoredTextOrLeavesTheDatum) {
  const ParseCase& c = GetParam();
  // A datum that no case expects as its result, so both a missing write on success and a stray
  // write on failure are noticed.
  RegValueData out = Common::String(u"untouched");
  Common::Error e = Common::ParseRegValueText(c.kind, c.text, out);
  EXPECT_EQ(e.Code(), c.code);
  if (c.code == 0) {
    EXPECT_EQ(out, c.data);
  } else {
    // A failed parse must not touch the caller's datum, not even when the kind name was valid and
    // only the body was bad.
    EXPECT_EQ(out, RegValueData(Common::String(u"untouched")));
  }
}

// Spaces around the quotes and the outer pair are dropped, but a single quote inside the text is
// ordinary text. One line feed at the end of a list adds no empty string. Numbers accept a leading
// space and a minus that wraps, so "-1" reads as 4294967295, while a trailing space, hex, an empty
// body and 4294967296, one above the dword range, are refused. Base64 may contain a line break but
// needs its padding. 0xBE0062 stands for a bad body, 0xBE0063 for an unknown kind name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValueParse,
    ::testing::Values(
        ParseCase{"QuotesAroundSpaces", u"TString", u"  \"en\"  ", 0, Common::String(u"en")},
        ParseCase{"NoQuotes", u"TString", u"en", 0, Common::String(u"en")},
        ParseCase{"OneQuoteReadsWhole", u"TString", u"e\"n", 0, Common::String(u"e\"n")},
        ParseCase{"InnerQuotesKept", u"TString", u"\"say \"hi\"\"", 0,
                  Common::String(u"say \"hi\"")},
        ParseCase{"EmptyMultiIsOneEmpty", u"TMultiString", u"\"\"", 0, Common::RegMultiString{u""}},
        ParseCase{"TrailingLineFeedDropped", u"TMultiString", u"\"a\n\"", 0,
                  Common::RegMultiString{u"a"}},
        ParseCase{"DoubleLineFeed", u"TMultiString", u"\"a\n\nb\"", 0,
                  Common::RegMultiString{u"a", u"", u"b"}},
        ParseCase{"DwordLeadingSpace", u"Tdword", u"\" 12\"", 0, std::uint32_t{12}},
        ParseCase{"DwordMinusWraps", u"Tdword", u"\"-1\"", 0, std::uint32_t{4294967295u}},
        ParseCase{"DwordTrailingSpace", u"Tdword", u"\"12 \"", 0xBE0062, {}},
        ParseCase{"DwordHex", u"Tdword", u"\"0x10\"", 0xBE0062, {}},
        ParseCase{"DwordOverflow", u"Tdword", u"\"4294967296\"", 0xBE0062, {}},
        ParseCase{"DwordEmpty", u"Tdword", u"\"\"", 0xBE0062, {}},
        ParseCase{"QwordMax", u"Tqword", u"\"18446744073709551615\"", 0,
                  std::numeric_limits<std::uint64_t>::max()},
        ParseCase{"BinaryWithLineBreak", u"TBinaryValue", u"\"YW\nJj\"", 0, Bytes("abc")},
        ParseCase{"BinaryMissingPadding", u"TBinaryValue", u"\"YWI\"", 0xBE0062, {}},
        ParseCase{"BinaryEmpty", u"TBinaryValue", u"\"\"", 0, Bytes("")},
        ParseCase{"TypedLowerCaseHex", u"TTypedBinaryValue", u"\"0000001f;YWJj\"", 0,
                  Typed(0x1F, "abc")},
        ParseCase{"TypedShortType", u"TTypedBinaryValue", u"\"1F;YWJj\"", 0xBE0062, {}},
        ParseCase{"TypedNoSeparator", u"TTypedBinaryValue", u"\"0000001F\"", 0xBE0062, {}},
        ParseCase{"KindNamesAreCaseSensitive", u"tstring", u"\"en\"", 0xBE0063, {}},
        ParseCase{"MissingKind", u"", u"\"en\"", 0xBE0063, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Every kind, with the texts that the XML layer has to carry literally: edge spaces, runs
// of spaces, line breaks, markup characters, quotes and characters beyond ASCII.
struct RoundTripCase {
  const char* label;
  RegValueData data;
};

class ValueRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ValueRoundTrip, ComesBackUnchangedThroughTheFile) {
  // Each case has its own root, so the value "v" of an earlier case cannot satisfy the read.
  RegTest::ScopedRegistryRoot root;
  const RoundTripCase& c = GetParam();
  ASSERT_FALSE(
      Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"v", c.data));
  RegValueData back;
  ASSERT_FALSE(
      Common::RegistryQueryValue(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"v", back));
  // The kind is compared along with the content, so a dword that came back as a string of the same
  // digits would fail.
  EXPECT_EQ(back, c.data);
}

// A carriage return written literally into XML would be read back as a line feed, so "a\tb\rc"
// returns intact only if the writer escapes it. The emoji takes two UTF-16 units. The binary case
// passes its length of 9, because otherwise the string would end at its leading zero byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueRoundTrip,
    ::testing::Values(
        RoundTripCase{"EmptyString", Common::String()},
        RoundTripCase{"EdgeAndRunSpaces", Common::String(u"  two  spaces  ")},
        RoundTripCase{"Markup", Common::String(u"<a href=\"x\">&amp;</a> 'q'")},
        RoundTripCase{"NonAscii", Common::String(u"Gr\u00FC\u00DFe \u0130stanbul \U0001F600")},
        RoundTripCase{"OnlyQuote", Common::String(u"\"")},
        RoundTripCase{"TabAndCarriageReturn", Common::String(u"a\tb\rc")},
        RoundTripCase{"MultiString", Common::RegMultiString{u"first", u" indented", u"", u"last"}},
        RoundTripCase{"MultiStringOne", Common::RegMultiString{u"only"}},
        RoundTripCase{"Dword", std::uint32_t{4294967295u}},
        RoundTripCase{"Qword", std::numeric_limits<std::uint64_t>::max()},
        RoundTripCase{"Binary", Bytes(std::string("\0\x01\xFF bytes", 9))},
        RoundTripCase{"Typed", Typed(7, "typed data")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ValueRead, ReplacesADatumOfAnotherKind) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"text"));
  // Starts as a dword to show that the query replaces kind and content together, unlike the typed
  // reads, which report a kind mismatch as an error.
  RegValueData data = std::uint32_t{5};
  ASSERT_FALSE(
      Common::RegistryQueryValue(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"v", data));
  EXPECT_EQ(data, RegValueData(Common::String(u"text")));
}

TEST(ValueString, GivesTheTextOfAStringDatumOnly) {
  // One datum of each kind that is not a plain string, including a list with a single string,
  // which is not treated as a string either.
  const RegValueData kinds[] = {Common::RegMultiString{u"a"}, std::uint32_t{42}, std::uint64_t{42},
                                Bytes("ab"), Typed(1, "ab")};
  for (const RegValueData& data : kinds) {
    Common::String out = u"kept";
    // The index printed on failure tells which kind was wrongly accepted.
    EXPECT_FALSE(Common::GetVariantString(data, out)) << data.index();
    EXPECT_EQ(out, u"kept");
  }
  Common::String out = u"kept";
  EXPECT_TRUE(Common::GetVariantString(RegValueData(Common::String(u"DisplayName")), out));
  EXPECT_EQ(out, u"DisplayName");
  // An empty string is still a string: the call returns true and has to overwrite the
  // "DisplayName" left in `out` by the call before.
  EXPECT_TRUE(Common::GetVariantString(RegValueData(Common::String()), out));
  EXPECT_EQ(out, u"");
}

}  // namespace
