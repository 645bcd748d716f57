/*
 * Tests the text and byte forms of the obscurer that the process shares. The text form is checked
 * for its length, its characters and the way back, over ordinary and malformed UTF-16, and for
 * foreign input that must give the empty text. The byte form adds neither marker nor Base64, so it
 * keeps the length and has to agree with BlowfishScramble. It also serves to build a text with the
 * wrong marker.
 */
#include "config/serialize/obscurer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/security/base64_narrow.h"
#include "config/security/blowfish_scramble.h"

namespace {

const Serialization::Obscurer& Obscurer() { return Serialization::ProcessObscurer(); }

bool IsBase64Character(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'+' || c == u'/' || c == u'=';
}

struct TextCase {
  const char* name;
  Common::String text;
};

// Text is handled as plain 16-bit units, so lone surrogates must come back unchanged. The Nul case
// passes its length, 3, because a string made from the pointer alone would stop at the zero.
const TextCase kTexts[] = {
    {"Empty", u""},
    {"Ascii", u"value"},
    {"Latin", u"P\u00e4ssw\u00f6rd"},
    {"Cjk", u"\u4e2d\u6587\u5bc6\u7801"},
    {"SurrogatePair", u"\U0001F511"},
    {"LoneHighSurrogate", Common::String(1, char16_t{0xD800})},
    {"LoneLowSurrogateInside", Common::String(u"x") + char16_t{0xDC00} + u"y"},
    {"Nul", Common::String(u"a\0b", 3)},
    {"Long", Common::String(1000, u'z')},
};

class ObscureText : public testing::TestWithParam<TextCase> {};

TEST_P(ObscureText, RoundTripsAndHasTheBase64Length) {
  const Common::String& text = GetParam().text;
  const Common::String obscured = Obscurer().Obscure(text);
  // A marker of 11 units, 22 bytes, goes in front of two bytes per unit, and Base64 makes 4
  // characters of each started group of 3 bytes. For "value" that is 22 + 10 = 32 bytes, 11 groups
  // and 44 characters.
  EXPECT_EQ(obscured.size(), 4 * ((22 + 2 * text.size() + 2) / 3));
  for (char16_t c : obscured) EXPECT_TRUE(IsBase64Character(c));
  EXPECT_EQ(Obscurer().Obscure(text), obscured) << "deterministic";
  EXPECT_EQ(Obscurer().Deobscure(obscured), text);
  // Blanks and line breaks inside the Base64 text are skipped.
  Common::String spaced;
  for (std::size_t i = 0; i < obscured.size(); ++i) {
    spaced += obscured[i];
    // Blanks follow the indexes 3, 10, 17, 24 and so on, which puts them at each position within a
    // group of four characters. Odd indexes get a space and a tab, even ones a line break.
    if (i % 7 == 3) spaced += (i % 2 == 0 ? u"\r\n" : u" \t");
  }
  EXPECT_EQ(Obscurer().Deobscure(spaced), text);
}

INSTANTIATE_TEST_SUITE_P(Table, ObscureText, testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Obscurer, EmptyTextGivesThirtyTwoCharacters) {
  const Common::String obscured = Obscurer().Obscure(u"");
  // The marker's 22 bytes are seven full groups and one byte over: eight groups of four
  // characters, the last with two padding signs.
  EXPECT_EQ(obscured.size(), 32u);
  EXPECT_EQ(obscured.substr(30), u"==");
  EXPECT_EQ(Obscurer().Deobscure(obscured), u"");
}

// What Obscure did not make comes back as the empty text.
TEST(Obscurer, ForeignInputGivesTheEmptyText) {
  const Common::String good = Obscurer().Obscure(u"secret");
  // The same cipher over another 11-unit marker, as a value of another program would be.
  std::vector<std::uint8_t> foreign;
  // Units are laid out low byte first, so 'X' becomes 0x58, 0x00. The marker has the right length
  // and only its content is wrong.
  for (char16_t unit : Common::String(u"XXXXXXXXXXXsecret")) {
    foreign.push_back(static_cast<std::uint8_t>(unit));
    foreign.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  const std::vector<std::uint8_t> enciphered = Obscurer().ObscureBytes(foreign);
  const std::string foreignBase64 = EncodeBase64Narrow(enciphered.data(), enciphered.size());
  const Common::String foreignText(foreignBase64.begin(), foreignBase64.end());
  struct Case {
    const char* name;
    Common::String text;
  };
  // For "secret" the 34 bytes end in two padding signs, so cutting one character leaves incomplete
  // padding. "QUJD" decodes to three bytes, which cannot be whole 16-bit units. Eight characters
  // hold six bytes, only three of the marker's 11 units.
  const Case cases[] = {
      {"another marker", foreignText},
      {"not Base64", u"not base64!"},
      {"missing padding", good.substr(0, good.size() - 1)},
      {"text after the padding", Obscurer().Obscure(u"") + u"AAAA"},
      {"odd deciphered length", u"QUJD"},
      {"marker only, cut short", good.substr(0, 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(Obscurer().Deobscure(c.text), u"") << c.name;
  // Units above 0xFF count by their low byte only.
  Common::String widened = good;
  // The OR leaves the low byte as it was: 0x0041 becomes 0x4141.
  for (char16_t& unit : widened) unit = static_cast<char16_t>(unit | 0x4100);
  EXPECT_EQ(Obscurer().Deobscure(widened), u"secret");
}

TEST(Obscurer, ByteFormsKeepTheLengthAndMatchTheScrambler) {
  const Serialization::Obscurer& obscurer = Obscurer();
  EXPECT_TRUE(obscurer.ObscureBytes({}).empty());
  EXPECT_TRUE(obscurer.DeobscureBytes({}).empty());
  // Blowfish works on blocks of 8 bytes: 1 and 7 are less than a block, 8 is exactly one, and 300
  // is 37 blocks and 4 bytes. The unchanged length shows that a partial block is not padded.
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{300}}) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
    const std::vector<std::uint8_t> obscured = obscurer.ObscureBytes(bytes);
    ASSERT_EQ(obscured.size(), size);
    EXPECT_NE(obscured, bytes);
    EXPECT_EQ(obscurer.DeobscureBytes(obscured), bytes);
    const FileUtils::BinaryData scrambled =
        BlowfishScramble(bytes.data(), bytes.size(), ScrambleDirection::kEncrypt);
    EXPECT_EQ(std::vector<std::uint8_t>(scrambled.Data(), scrambled.Data() + scrambled.size),
              obscured);
  }
  // Each object is stateless: a second one gives the same result.
  const std::unique_ptr<Serialization::Obscurer> other = Serialization::CreateBlowfishObscurer();
  EXPECT_EQ(other->Obscure(u"value"), obscurer.Obscure(u"value"));
}

}  // namespace
