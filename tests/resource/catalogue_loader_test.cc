// Catalogue loading from the test archive: the German and Russian test catalogues, the
// texts that stay valid, the damaged catalogues that leave English, the language the
// catalogue is found under, errno around the first load, and the OEM converter.
#include "resource/catalogue_loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/probe_runner.h"
#include "resource/language.h"
#include "resource/oem_converter.h"
#include "resource/resource_test_util.h"

namespace {

// Switches the language and checks which message catalogue becomes active, mostly through the text
// of MSG_SUCCESS. SetLanguage and the active catalogue are state of the whole process, so each
// test sets the language it needs first. What happens at the first load or first conversion cannot
// be repeated here, so those tests start the probe program with a chosen LANG and compare its
// output.
std::string Success() { return ToUtf8(GetMessageStringW(MSG_SUCCESS)); }

TEST(CatalogueLoading, GermanThenRussianThenGermanAgain) {
  SetLanguage("de");
  EXPECT_EQ(Success(), "Erfolg");
  EXPECT_EQ(GetMessageCatalogueLanguage(), "de");
  EXPECT_STREQ(GetMessageStringA(MSG_OEM_CODE_PAGE), "cp850");
  // Held across both later switches: callers may keep a text pointer, so replacing the active
  // catalogue must not free the one before it.
  const char16_t* german = GetMessageStringW(MSG_SUCCESS);
  const std::uint8_t* firstGerman = Common::ActiveCatalogue();

  SetLanguage("ru");
  EXPECT_EQ(Success(), "\u0423\u0441\u043f\u0435\u0445");
  EXPECT_EQ(ToUtf8(german), "Erfolg");

  SetLanguage("de");
  EXPECT_EQ(Success(), "Erfolg");
  EXPECT_NE(Common::ActiveCatalogue(), firstGerman);  // loaded a second time
  EXPECT_EQ(ToUtf8(german), "Erfolg");
}

struct RefusedCase {
  const char* label;
  const char* language;
};

class RefusedCatalogue : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCatalogue, LeavesTheBuiltInEnglishCatalogue) {
  // Starting from German proves that a refused catalogue brings English back instead of leaving
  // the previous language active.
  SetLanguage("de");
  ASSERT_EQ(Success(), "Erfolg");
  SetLanguage(GetParam().language);
  EXPECT_EQ(Common::ActiveCatalogue(), Common::BuiltinCatalogue());
  EXPECT_EQ(Success(), "Success");
}

// Six rows fail to give a usable catalogue, each in its own way; "ja" has no member at all. For
// "en" the root copy is not used either, and the built-in catalogue serves.
INSTANTIATE_TEST_SUITE_P(CatalogueLoading, RefusedCatalogue,
                         ::testing::Values(RefusedCase{"SizeOneMoreThanTheFile", "fr"},
                                           RefusedCase{"FormatWord4833", "it"},
                                           RefusedCase{"SevenBytes", "nl"},
                                           RefusedCase{"EntryPointingPastTheEnd", "pl"},
                                           RefusedCase{"Empty", "cs"}, RefusedCase{"Missing", "ja"},
                                           RefusedCase{"EnglishRootCopy", "en"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The answer tells where the member was found, not whether it was usable. "ja" has none, so the
// search ends at the root and gives "en". The "fr" member exists, so the answer is "fr" although
// its damage leaves the English texts active.
TEST(CatalogueLoading, TheCatalogueLanguageIsWhereTheMemberIsFound) {
  SetLanguage("en");
  EXPECT_EQ(GetMessageCatalogueLanguage(), "en");
  SetLanguage("ja");
  EXPECT_EQ(GetMessageCatalogueLanguage(), "en");
  SetLanguage("fr");
  EXPECT_EQ(GetMessageCatalogueLanguage(), "fr");
}

// A new process is needed because other tests here may already have loaded a catalogue. ENOENT is
// 2 on Linux, so the expected line is "2 2 text".
TEST(CatalogueLoading, TheFirstLoadLeavesErrnoAsItWas) {
  const ProbeResult r = RunProbe(MV_RESOURCE_PROBE, {"errno"}, {{"LANG", "de_DE.UTF-8"}});
  const std::string expected = std::to_string(ENOENT) + " " + std::to_string(ENOENT) + " text\n";
  EXPECT_EQ(r.out, expected) << r.err;
}

struct OemCase {
  const char* label;
  const char* lang;
  const char* hex;
  const char* units;
};

class OemConversion : public ::testing::TestWithParam<OemCase> {};

// The converter follows the catalogue active at its first use: English (windows-850)
// or Russian (windows-866) here.
TEST_P(OemConversion, ConvertsUpToTheFirstNul) {
  const OemCase& c = GetParam();
  const ProbeResult r = RunProbe(MV_RESOURCE_PROBE, {"oem", c.hex}, {{"LANG", c.lang}});
  EXPECT_EQ(r.out, std::string(c.units) + "\n") << r.err;
}

// Input is given in hex: 61 62 00 63 64 stops at the 00 and yields two units. The byte 84 shows
// which code page is in use: U+00E4 in 850, U+0414 in 866. A leading NUL still succeeds, with no
// units after "ok".
INSTANTIATE_TEST_SUITE_P(
    CatalogueLoading, OemConversion,
    ::testing::Values(OemCase{"StopsAtNul", "en_US.UTF-8", "6162006364", "ok 0061 0062"},
                      OemCase{"Cp850Umlaut", "en_US.UTF-8", "84", "ok 00E4"},
                      OemCase{"Cp866Cyrillic", "ru_RU.UTF-8", "84", "ok 0414"},
                      OemCase{"NothingBeforeNul", "en_US.UTF-8", "0041", "ok"}),
    [](const auto& info) { return std::string(info.param.label); });

// A null pointer counts as empty input even with a length of 3. In the last call the length cuts
// "abc" to two bytes, and the result replaces "old" instead of being appended. ASCII letters are
// the same in both code pages, so the catalogue active at first use does not matter.
TEST(OemConverter, EmptyInputGivesAnEmptyTextAndTrue) {
  Common::String out = u"old";
  EXPECT_TRUE(ConvertFromOemCodepage(out, "", 0));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(ConvertFromOemCodepage(out, nullptr, 3));
  out = u"old";
  EXPECT_TRUE(ConvertFromOemCodepage(out, "abc", 2));
  EXPECT_EQ(out, u"ab");
}

}  // namespace
