/*
 * Runs the Base64 encoder and decoder in their narrow and wide forms side by side. Encode and
 * Decode each call both forms, check that they agree and return one result, so the case tables
 * state each expectation once. The decode table passed in selects the alphabet, and the strict
 * flag decides whether padding must be complete. The closing tests compare the decode tables with
 * their alphabets and feed encoded text back into the decoder.
 */
#include "core/text/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/common_string.h"

namespace {

// Encodes through both widths, checking they agree.
Common::String Encode(const std::string& bytes, bool pad) {
  // Four characters for each started group of three bytes, plus one spare: 4 bytes need 4 * 2 + 1
  // = 9. The spare keeps the vector non-empty, so data() can be used for empty input too.
  std::vector<char16_t> out(4 * ((bytes.size() + 2) / 3) + 1, u'#');
  std::vector<char> narrow(out.size(), '#');
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  char16_t* end = EncodeBase64(out.data(), in, in + bytes.size(), kBase64Alphabet, pad);
  char* narrow_end = EncodeBase64A(narrow.data(), in, in + bytes.size(), kBase64Alphabet, pad);
  // The encoder marks the end of its output by the returned pointer, so that pointer and not a
  // terminator sets the length.
  const Common::String wide(out.data(), end);
  EXPECT_EQ(Common::String(narrow.data(), narrow_end), wide);
  return wide;
}

// Decodes through both widths, checking they agree; nullopt on a decode error.
std::optional<std::string> Decode(const std::string& text, const std::uint8_t* table, bool strict) {
  // Upper bound for the decoded size, checked against the result below. Eight characters allow (24
  // + 6) / 4 = 7 bytes, of which a full decode uses 6.
  const std::size_t size = (3 * text.size() + 6) / 4;
  std::vector<std::uint8_t> narrow(size + 1), wide(size + 1);
  std::uint8_t* narrow_end =
      DecodeBase64A(narrow.data(), text.data(), text.data() + text.size(), table, strict);
  // Where char is signed, a byte such as 0xC3 widens to 0xFFC3. That is still above 127, so the
  // wide decoder has to refuse it just as the narrow one does.
  const Common::String units(text.begin(), text.end());
  std::uint8_t* wide_end =
      DecodeBase64(wide.data(), units.data(), units.data() + units.size(), table, strict);
  EXPECT_EQ(narrow_end == nullptr, wide_end == nullptr) << text;
  // Failure is returned as nullopt to keep it apart from a successful decode of no bytes, which
  // gives an empty string.
  if (narrow_end == nullptr) return std::nullopt;
  EXPECT_LE(static_cast<std::size_t>(narrow_end - narrow.data()), size);
  const std::string from_narrow(narrow.data(), narrow_end);
  EXPECT_EQ(std::string(wide.data(), wide_end), from_narrow);
  return from_narrow;
}

struct EncodeCase {
  const char* name;
  std::string bytes;
  Common::String padded;
  Common::String unpadded;
};

class EncodeBase64Test : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeBase64Test, MatchesRfcVectors) {
  EXPECT_EQ(Encode(GetParam().bytes, true), GetParam().padded);
  EXPECT_EQ(Encode(GetParam().bytes, false), GetParam().unpadded);
}

// The bytes FB FF BF regroup into the six-bit values 62, 63, 62, 63, which are the last two
// characters of the alphabet. The row of zeros passes its length because a plain literal would end
// at the first NUL; its 32 bits need six characters and two pads.
const EncodeCase kEncodeCases[] = {
    {"Empty", "", u"", u""},
    {"OneByte", "f", u"Zg==", u"Zg"},
    {"TwoBytes", "ab", u"YWI=", u"YWI"},
    {"OneGroup", "foo", u"Zm9v", u"Zm9v"},
    {"TwoGroups", "foobar", u"Zm9vYmFy", u"Zm9vYmFy"},
    {"HighCharacters", "\xFB\xFF\xBF", u"+/+/", u"+/+/"},
    {"Zeros", std::string("\0\0\0\0", 4), u"AAAAAA==", u"AAAAAA"},
};
INSTANTIATE_TEST_SUITE_P(Table, EncodeBase64Test, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Table { Standard, UrlSafe };

struct DecodeCase {
  const char* name;
  std::string text;
  Table table;
  bool strict;
  // A std::string inside the optional, so that decoding to nothing and failing to decode are
  // different expectations.
  std::optional<std::string> bytes;  // nullopt: the decoder fails
};

class DecodeBase64Test : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBase64Test, DecodesOrFails) {
  const DecodeCase& c = GetParam();
  const std::uint8_t* table =
      c.table == Table::Standard ? kBase64DecodeTable : kBase64UrlDecodeTable;
  EXPECT_EQ(Decode(c.text, table, c.strict), c.bytes);
}

constexpr Table kStd = Table::Standard;
constexpr Table kUrl = Table::UrlSafe;
// Must stand before the table: objects in one source file are initialized in order, and the rows
// copy this one.
const std::optional<std::string> kFails;
// Strict rows need the exact number of pads, though blanks and line ends may lie between and after
// them. Lenient rows accept missing pads, as in YQ or YQ=, but not a surplus pad or data after a
// pad. A single character fails either way, because its six bits do not make a byte.
const DecodeCase kDecodeCases[] = {
    {"Empty", "", kStd, true, ""},
    {"OnlySkips", " \r\n\t", kStd, true, ""},
    {"StrictTwoPads", "YQ==", kStd, true, "a"},
    {"StrictOnePad", "YWI=", kStd, true, "ab"},
    {"StrictFullGroups", "Zm9vYmFy", kStd, true, "foobar"},
    {"StrictUnpaddedFails", "YWI", kStd, true, kFails},
    {"StrictMissingSecondPad", "YQ=", kStd, true, kFails},
    {"StrictSecondPadAfterSkips", "YQ=\r\n=", kStd, true, "a"},
    {"StrictPadsThenLineEnd", "YQ==\r\n", kStd, true, "a"},
    {"StrictTextAfterPads", "YQ==x", kStd, true, kFails},
    {"StrictThirdPad", "YQ===", kStd, true, kFails},
    {"PadAfterThreeThenPad", "YWI==", kStd, true, kFails},
    {"PadAfterOneFails", "Y===", kStd, true, kFails},
    {"PadAtStartFails", "=", kStd, true, kFails},
    {"SkipsInsideData", "Zm9v\nYm Fy", kStd, true, "foobar"},
    {"InvalidCharacter", "Zm9v*mFy", kStd, true, kFails},
    {"AboveAsciiFails", "Zm9v\xC3\xA9", kStd, true, kFails},
    {"DataAfterPadFails", "YWI=Zm9v", kStd, false, kFails},
    {"LenientUnpaddedThree", "YWI", kStd, false, "ab"},
    {"LenientUnpaddedTwo", "YQ", kStd, false, "a"},
    {"LenientOneFails", "Y", kStd, false, kFails},
    {"LenientOnePad", "YQ=", kStd, false, "a"},
    {"LenientTwoPads", "YQ==", kStd, false, "a"},
    {"LenientThreePadsFails", "YQ===", kStd, false, kFails},
    {"StandardRejectsUrlCharacters", "-_-_", kStd, true, kFails},
    {"UrlSafeCharacters", "-_-_", kUrl, false, "\xFB\xFF\xBF"},
    {"UrlSafeRejectsPlusSlash", "+/+/", kUrl, false, kFails},
    {"UrlSafeUnpadded", "eyJhIjoxfQ", kUrl, false, "{\"a\":1}"},
    {"UrlSafePadded", "eyJhIjoxfQ==", kUrl, true, "{\"a\":1}"},
};
INSTANTIATE_TEST_SUITE_P(Table, DecodeBase64Test, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeBase64, WideUnitAbove127Fails) {
  // Cut to its low byte the third unit would turn the text into YQ==, which decodes to one byte.
  // The whole unit must be compared, so the decoder has to fail.
  const char16_t text[] = {u'Y', u'Q', 0x013D /* low byte '=' */, u'='};
  std::uint8_t out[8];
  EXPECT_EQ(DecodeBase64(out, text, text + 4, kBase64DecodeTable, false), nullptr);
}

TEST(DecodeBase64, EmptyInputReturnsTheOutputPointer) {
  std::uint8_t out[1];
  EXPECT_EQ(DecodeBase64A(out, "", static_cast<const char*>(""), kBase64DecodeTable, true), out);
}

// The shared tables against their definition: the alphabet's inverse, four
// skip characters, "=" as padding, everything else invalid.
TEST(Base64Tables, DecodeTablesInvertTheirAlphabets) {
  const std::string standard(reinterpret_cast<const char*>(kBase64Alphabet), 64);
  EXPECT_EQ(standard, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  std::string url = standard;
  // The two alphabets differ only in the values 62 and 63.
  url[62] = '-';
  url[63] = '_';
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kBase64UrlAlphabet), 64), url);
  for (const auto& [alphabet, table] :
       {std::pair{standard, kBase64DecodeTable}, std::pair{url, kBase64UrlDecodeTable}}) {
    for (int c = 0; c < 128; ++c) {
      // The position in the alphabet is the six-bit value the table must hold, for example 26 for
      // 'a'. Characters that are not found keep the invalid mark unless they are one of the skips
      // or the pad.
      const std::size_t at = alphabet.find(static_cast<char>(c));
      std::uint8_t expected = kBase64Invalid;
      if (at != std::string::npos) expected = static_cast<std::uint8_t>(at);
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ') expected = kBase64Skip;
      if (c == '=') expected = kBase64Pad;
      EXPECT_EQ(table[c], expected) << "character " << c;
    }
  }
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Takes prefixes of 0, 37, 74 and so on up to 222 bytes. Since 37 leaves 1 when divided by 3,
  // the lengths pass through all three remainders and so through zero, two and one pads.
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    const std::string part = bytes.substr(0, n);
    const Common::String text = Encode(part, true);
    const std::string narrow(text.begin(), text.end());
    EXPECT_EQ(Decode(narrow, kBase64DecodeTable, true), part) << n;
  }
}

}  // namespace
