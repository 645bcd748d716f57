// The settings interface over the registry: path forms, the errors a read gives, the
// caller's text left alone on failure, and the initialised and uninitialised states.
#include "config/settings/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/registry/registry_test_util.h"
#include "config/settings/registry_accessor.h"
#include "core/text/string_helpers.h"

namespace {

const Common::String kPortKey = u"Software\\Tolvane\\KeepAndMend\\Settings";

class SettingsRead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(RegTest::WriteString(kPortKey, u"QOVRAHttpPort", u"43235"));
    // Stored as a 32-bit integer, for the case that reads a value which is not a string.
    ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kPortKey, u"Number",
                                            Common::RegValueData(std::uint32_t{7})));
    Common::Error error;
    ASSERT_EQ(Settings::Initialize(error), 0u);
  }
  void TearDown() override { Settings::Uninitialize(); }

  // Built with the fixture before SetUp writes to the registry and destroyed after TearDown, so
  // both run while this root is in place.
  RegTest::ScopedRegistryRoot root_;
};

struct ReadCase {
  const char* label;
  const char* path;
  std::uint32_t code;
  const char16_t* value;  // what the caller's text holds afterwards
};

class Reads : public SettingsRead, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, GiveTheValueOrLeaveTheText) {
  const ReadCase& c = GetParam();
  // The code, the error and the text must come out the same for both values of quiet.
  for (bool quiet : {false, true}) {
    Common::String value = u"caller";
    // The error starts with a code of its own, so a successful read has to reset it to 0 and not
    // merely leave it alone.
    Common::Error error(0x1234, MV_ERROR_SITE("Test"));
    const std::uint32_t code = Settings::GetString(c.path, value, error, quiet);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(error.Code(), c.code);
    EXPECT_EQ(value, c.value);
    if (c.code == Settings::kBadTagPath) {
      // The message quotes the caller's path, so the empty path gives "Tagpath '' is wrong."
      EXPECT_EQ(RegTest::Utf8(error.Message()), std::string("Tagpath '") + c.path + "' is wrong.");
    }
  }
}

// Both separators and any letter case reach the same value. A key that SetUp did not write gives
// 0xBE0081, an absent value under the written key 0xBE0082, and the integer 0xBE0083. A path is
// refused as such when it has no separator, no value name after the last one or no key before it.
INSTANTIATE_TEST_SUITE_P(
    Paths, Reads,
    ::testing::Values(
        ReadCase{"Slashes", "Software/Tolvane/KeepAndMend/Settings/QOVRAHttpPort", 0, u"43235"},
        ReadCase{"Backslashes", "Software\\Tolvane\\KeepAndMend\\Settings\\QOVRAHttpPort", 0,
                 u"43235"},
        ReadCase{"AnyCase", "software/tolvane/keepandmend/settings/qovrahttpport", 0, u"43235"},
        ReadCase{"KeyAboveTheMounts", "ostrel/http_timeout_in_seconds", 0xBE0081, u"caller"},
        ReadCase{"MissingValue", "Software/Tolvane/KeepAndMend/Settings/Other", 0xBE0082,
                 u"caller"},
        ReadCase{"NotAString", "Software/Tolvane/KeepAndMend/Settings/Number", 0xBE0083, u"caller"},
        ReadCase{"NoSeparator", "QOVRAHttpPort", Settings::kBadTagPath, u"caller"},
        ReadCase{"EmptyPath", "", Settings::kBadTagPath, u"caller"},
        ReadCase{"EmptyValueName", "Software/Tolvane/", Settings::kBadTagPath, u"caller"},
        ReadCase{"EmptyKey", "/QOVRAHttpPort", Settings::kBadTagPath, u"caller"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsRead, WritesThroughTheBackEndAreReadBack) {
  Settings::RegistryAccessor accessor;
  ASSERT_FALSE(accessor.Set("Software/Tolvane/Global/language", u"de"));
  Common::String value;
  Common::Error error;
  // Read with another spelling of the key than it was written with, since letter case does not
  // count.
  EXPECT_EQ(Settings::GetString("SOFTWARE/Tolvane/Global/language", value, error, true), 0u);
  EXPECT_EQ(value, u"de");
}

TEST(SettingsState, ReadsNeedInitialize) {
  // This test makes its own root and does not use the fixture, which would have called Initialize
  // already.
  RegTest::ScopedRegistryRoot root;
  ASSERT_FALSE(RegTest::WriteString(u"SOFTWARE\\Tolvane\\Global", u"language", u"en"));
  const char* path = "SOFTWARE/Tolvane/Global/language";
  Settings::Uninitialize();  // without Initialize: nothing happens
  Common::String value = u"caller";
  Common::Error error;
  EXPECT_EQ(Settings::GetString(path, value, error, true), Settings::kNotInitialized);
  EXPECT_EQ(RegTest::Utf8(error.Message()), "XmlSettingsComponent is not initialized.");
  EXPECT_EQ(value, u"caller");

  ASSERT_EQ(Settings::Initialize(error), 0u);
  EXPECT_EQ(Settings::Initialize(error), 0u);  // a second call changes nothing
  EXPECT_EQ(Settings::GetString(path, value, error, true), 0u);
  EXPECT_EQ(value, u"en");

  // One call ends the initialised state although Initialize ran twice, so the calls are not
  // counted. Code that shares the settings cannot rely on matching pairs.
  Settings::Uninitialize();
  value = u"caller";
  EXPECT_EQ(Settings::GetString(path, value, error, false), Settings::kNotInitialized);
  EXPECT_EQ(value, u"caller");
  // Initialising again after Uninitialize is allowed, and the registry value is still there to be
  // read.
  ASSERT_EQ(Settings::Initialize(error), 0u);
  EXPECT_EQ(Settings::GetString(path, value, error, false), 0u);
  Settings::Uninitialize();
}

struct FormatCase {
  const char* label;
  const char* path;
  bool ok;
  const char* key;
  const char* name;
};

class RegistryFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RegistryFormat, SplitsKeyAndValueName) {
  const FormatCase& c = GetParam();
  // The start values show whether a refused path leaves both outputs alone.
  std::string key = "k";
  std::string name = "n";
  Common::Error e = ParseRegistryFormat(c.path, key, name);
  EXPECT_EQ(e.Code(), c.ok ? 0u : Settings::kBadTagPath);
  // Refused cases have null in key and name; the condition keeps those pointers from being used.
  EXPECT_EQ(key, c.ok ? c.key : "k");
  EXPECT_EQ(name, c.ok ? c.name : "n");
}

// The path is split at its last slash, and the slashes left in the key become backslashes. Empty
// parts are kept: "a//b/c" gives the key a, two backslashes, b and the name c. A leading slash is
// accepted when more key text follows it, while "/" has neither a key nor a name.
INSTANTIATE_TEST_SUITE_P(
    Paths, RegistryFormat,
    ::testing::Values(FormatCase{"Two", "ostrel/timeout", true, "ostrel", "timeout"},
                      FormatCase{"Deep", "a/b/c/d", true, "a\\b\\c", "d"},
                      FormatCase{"LeadingSlash", "/a/b", true, "\\a", "b"},
                      FormatCase{"DoubleSlash", "a//b", true, "a\\", "b"},
                      FormatCase{"DoubleSlashInside", "a//b/c", true, "a\\\\b", "c"},
                      FormatCase{"Single", "a", false, nullptr, nullptr},
                      FormatCase{"Empty", "", false, nullptr, nullptr},
                      FormatCase{"OnlySlash", "/", false, nullptr, nullptr},
                      FormatCase{"TrailingSlash", "a/b/", false, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Each backslash is replaced in place, so the length stays the same and doubled or trailing
// separators remain for the later split to judge.
TEST(SettingsPath, NormalisingOnlyTurnsBackslashes) {
  std::string path = "\\a\\\\b/c\\";
  NormalizeSettingsPath(path);
  EXPECT_EQ(path, "/a//b/c/");
}

TEST(StringHelpers, SplitKeepsEmptyPieces) {
  std::vector<std::string> pieces = {"before"};
  // Pieces are appended after what the vector already holds. Four separators give five pieces,
  // with an empty one at the start, in the middle and at the end.
  SplitByChar("/a//b/", '/', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"before", "", "a", "", "b", ""}));
  pieces.clear();
  SplitByChar("", '/', pieces);
  EXPECT_EQ(pieces, std::vector<std::string>{""});

  Common::String text;
  // The argument is decoded from UTF-8: the two bytes 0xC3 0xA9 become the single unit 0x00E9.
  EXPECT_EQ(FormatMessageUtf8Arg(text, u"Tagpath '{0}' is wrong.", "a\xC3\xA9"),
            u"Tagpath 'a\u00E9' is wrong.");
  // A null source counts as empty text, although the variable still holds the message from the
  // call before.
  EXPECT_EQ(U16FromUtf8(text, nullptr), u"");
}

}  // namespace
