// File names between UTF-16 and the bytes of the file system (UTF-8 locale here).
#include "files/posix/file_name.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdlib>
#include <string>

#include "files/posix/file_name_testing.h"
#include "support/temp_dir.h"

namespace {

// Pins the code page, so that the tests do not depend on the locale they run under.
const bool kUtf8 = (FileNameConversion::SetConverterNameForTesting("UTF-8"), true);

struct NameCase {
  std::string bytes;
  std::u16string units;
};

const NameCase kRoundTrips[] = {
    {"plain.txt", u"plain.txt"},
    {"/tmp/r\xC3\xA9sum\xC3\xA9", u"/tmp/r\u00e9sum\u00e9"},
    {"f\xE9o", u"f\uF8E9o"},  // not UTF-8: escaped byte by byte
    {"\xFF\xFE", u"\uF8FF\uF8FE"},
    {"\xC3\xA9\xC3", u"\u00e9\uF8C3"},  // a truncated sequence at the end
    {"\xE2\x82\xAC \xF0\x9F\x98\x80", u"\u20ac \U0001F600"},
    {"\xC0\xAF", u"\uF8C0\uF8AF"},  // overlong form of '/'
};

TEST(FileNameTest, BytesRoundTripThroughUtf16) {
  ASSERT_TRUE(kUtf8);
  for (const NameCase& c : kRoundTrips) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FromSystemFileName(c.bytes.c_str()), c.units);
    EXPECT_EQ(ToSystemFileName(c.units), c.bytes);
    EXPECT_EQ(ToSystemFileName(FromSystemFileName(c.bytes.c_str())), c.bytes);
  }
}

TEST(FileNameTest, ANameWithInvalidUtf8FindsItsFileAgain) {
  test_support::TempDir dir;
  const std::string bytes = dir.path() + "/caf\xE9-\x80.txt";
  test_support::WriteFileText(bytes, "x");
  const std::u16string name = FromSystemFileName(bytes.c_str());
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(test_support::ReadFileText(ToSystemFileName(name)), "x");
}

TEST(FileNameTest, EmptyAndUnrepresentableNames) {
  EXPECT_EQ(ToSystemFileName(u""), "");
  EXPECT_EQ(ToSystemFileName(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(FromSystemFileName(""), u"");
  EXPECT_EQ(FromSystemFileName(nullptr), u"");
  const char16_t lone_surrogate[] = {u'a', 0xD800, u'b', 0};
  ToSystemFileName(u"\u00e9");  // makes the converter
  EXPECT_EQ(ToSystemFileName(lone_surrogate), "");
}

// Each runs in a fresh process, which picks its code page before the first conversion.
TEST(FileNameDeathTest, EscapeUnitsAndAsciiNeedNoConverter) {
  EXPECT_EXIT(
      {
        const std::u16string name = u"dir/\uF8E9\uF8FF.x";
        bool ok =
            ToSystemFileName(name) == "dir/\xE9\xFF.x" && !FileNameConversion::ConverterMade();
        FromSystemFileName("x");
        ok =
            ok && FileNameConversion::ConverterMade() && ToSystemFileName(name) == "dir/\xE9\xFF.x";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FileNameDeathTest, ACodePageWithoutTheLetterRefusesTheName) {
  EXPECT_EXIT(
      {
        FileNameConversion::SetConverterNameForTesting("US-ASCII");
        const bool ok = ToSystemFileName(u"r\u00e9sum\u00e9").empty() &&
                        ToSystemFileName(u"resume") == "resume" &&
                        FromSystemFileName("r\xE9") == u"r\uF8E9";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FileNameDeathTest, AConverterThatCannotBeMadeFallsBackToEscapes) {
  EXPECT_EXIT(
      {
        FileNameConversion::SetConverterNameForTesting("mv-no-such-code-page");
        const bool ok = FromSystemFileName("a\xC3\xA9") == u"a\uF8C3\uF8A9" &&
                        ToSystemFileName(u"a\uF8C3\uF8A9") == "a\xC3\xA9" &&
                        ToSystemFileName(u"\u00e9").empty() && FileNameConversion::ConverterMade();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Assertion failed");
}

}  // namespace
