// The parameters injected into the end of the program's bundle and their base64url fields.
#include "setup/install/injected_params.h"

#include <gtest/gtest.h>

#include <string>

#include "support/captured_log.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::TempDir;
using test_support::WriteFileText;

// Tests how parameters are read from the end of the bundle and decoded. LoadInjectedData looks at
// the last 4096 bytes, which must begin with the start marker, and returns the text up to the
// first end marker. GetInjectedParameterOf then picks one field out of that text by its index,
// with "~" between fields, and Base64Decode turns a base64url field into bytes. All three answer
// unusable input with an empty string instead of an error, so the tests also read the log to tell
// the reasons apart.
struct BundleCase {
  const char* name;
  std::size_t size;  // bytes of the bundle, the tail included
  const char* tail;  // the last bytes
  const char* data;  // what LoadInjectedData keeps
  const char* logLine;
};

class InjectedBlock : public ::testing::TestWithParam<BundleCase> {};

TEST_P(InjectedBlock, IsFoundInTheLast4096Bytes) {
  CapturedLog log;
  TempDir dir;
  const std::string tail = GetParam().tail;
  // The size must be at least the length of the tail, as this unsigned subtraction would otherwise
  // wrap around to a huge number.
  std::string bundle(GetParam().size - tail.size(), 'z');
  bundle += tail;
  WriteFileText(dir.File("bundle"), bundle);
  EXPECT_EQ(LoadInjectedData(dir.File("bundle").c_str()), GetParam().data);
  EXPECT_NE(log.Text().find(GetParam().logLine), std::string::npos) << log.Text();
}

// The first bundle has both markers but is one byte short of a full window. In the second the
// window starts at 5000 - 4096 = 904, while the 33-byte tail starts at 4967, so the marker is
// there but not in the place where it is looked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedBlock,
    ::testing::Values(BundleCase{"TooSmall", 4095, "TOLVANESTARTINJabcTOLVANEENDINJxxxx", "",
                                 "bundle is too small: 4095 < 4096"},
                      BundleCase{"MarkerNotAtTheWindowStart", 5000,
                                 "TOLVANESTARTINJfieldTOLVANEENDINJ", "", "no data found"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is the window itself, with no bytes before it. Without an end marker the data has no
// known end, so nothing is returned although the start marker is right.
TEST(InjectedBlock, AWindowOfExactly4096BytesIsReadWhole) {
  CapturedLog log;
  TempDir dir;
  for (const bool withEnd : {true, false}) {
    std::string window = withEnd ? "TOLVANESTARTINJa~b~cTOLVANEENDINJ" : "TOLVANESTARTINJa~b~c";
    window.resize(4096, ' ');
    WriteFileText(dir.File("bundle"), window);
    EXPECT_EQ(LoadInjectedData(dir.File("bundle").c_str()), withEnd ? "a~b~c" : "");
  }
  EXPECT_NE(log.Text().find("LoadInjectedData: Success"), std::string::npos);
  EXPECT_NE(log.Text().find("LoadInjectedData: no data found"), std::string::npos);
}

// The file has 100 + 4096 bytes, so the window begins at offset 100, exactly at the marker. Of the
// two end markers the first one ends the data. A null path and a file that cannot be opened both
// give an empty string, but each leaves its own log line.
TEST(InjectedBlock, TheWindowMustStartWithTheMarker) {
  CapturedLog log;
  TempDir dir;
  std::string window = "TOLVANESTARTINJa~bTOLVANEENDINJTOLVANEENDINJ";
  window.resize(4096, ' ');
  WriteFileText(dir.File("bundle"), std::string(100, 'q') + window);
  EXPECT_EQ(LoadInjectedData(dir.File("bundle").c_str()), "a~b") << "the first end marker";
  EXPECT_EQ(LoadInjectedData(nullptr), "");
  EXPECT_EQ(LoadInjectedData(dir.File("none").c_str()), "");
  EXPECT_NE(log.Text().find("LoadInjectedData: no bundle -> no data"), std::string::npos);
  EXPECT_NE(log.Text().find("LoadInjectedData: failed to open bundle. Error:\n"),
            std::string::npos);
}

// An index past the last field gives an empty string. So does data whose first field is
// "incipiens", even for index 1, where an "a" is present: the whole block then counts as not
// filled in.
TEST(InjectedBlock, FieldsByIndexAndTheUnfilledMarker) {
  CapturedLog log;
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 0), "srv");
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 1), "k=v");
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 2), "wl=1");
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 3), "");
  EXPECT_EQ(GetInjectedParameterOf("incipiens~a", 1), "");
  EXPECT_EQ(GetInjectedParameterOf("", 0), "");
  const std::string text = log.Text();
  EXPECT_NE(text.find("GetInjectedParameter returning *** for index 1"), std::string::npos);
  // Field values may be confidential, so the log shows *** in their place. Keep it that way when
  // adding log lines.
  EXPECT_EQ(text.find("k=v"), std::string::npos) << "field values stay out of the log";
  // Index 1 is asked for twice, and the first call does have data, so this line can only come from
  // the "incipiens" call.
  EXPECT_NE(text.find("GetInjectedParameter called for index 1, hasData: false"),
            std::string::npos);
}

struct Base64Case {
  const char* name;
  const char* text;
  const char* decoded;
};

class Base64Url : public ::testing::TestWithParam<Base64Case> {};

// Refused text and empty text both decode to an empty string, so a caller cannot tell them apart
// by the result.
TEST_P(Base64Url, DecodesOrGivesNothing) {
  EXPECT_EQ(Base64Decode(GetParam().text), GetParam().decoded);
}

// Seven characters are enough for "hello": four give three bytes and the other three give two. In
// "aGVsbG8xa" the ninth character holds only 6 bits, less than a byte, and the whole text is
// refused, not just its end. "-_-_" is 62, 63, 62, 63, which makes the bytes FB FF BF. Blanks and
// line breaks are skipped, even after the pad, but another character there is an error.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Url,
                         ::testing::Values(Base64Case{"Empty", "", ""},
                                           Base64Case{"Plain", "aGVsbG8", "hello"},
                                           Base64Case{"Padded", "aGVsbG8=", "hello"},
                                           Base64Case{"TrailingLineFeed", "aGVsbG8=\n", "hello"},
                                           Base64Case{"BlanksAnywhere", "aG Vs\tbG\r8", "hello"},
                                           Base64Case{"UrlAlphabet", "-_-_", "\xfb\xff\xbf"},
                                           Base64Case{"PlusRefused", "+/+/", ""},
                                           Base64Case{"LoneFinalCharacter", "aGVsbG8xa", ""},
                                           Base64Case{"TextAfterPad", "aGVsbG8=x", ""},
                                           Base64Case{"TopBitRefused", "aGVs\xC3\xA9", ""},
                                           Base64Case{"EnrollmentField",
                                                      "ZW5yb2xsbWVudF90b2tlbj1hYmM",
                                                      "enrollment_token=abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
