// The saved language in a registry pointed at a test directory: what SetAndSaveLanguage
// stores is what LoadSavedLanguage applies; values that may not be applied change
// nothing.
#include "config/language/language_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "resource/language.h"
#include "support/scoped_registry.h"

namespace {

// GoogleTest builds a new fixture object for each test, so a test gets its own registry_ and
// starts without a saved language.
class SavedLanguage : public ::testing::Test {
 protected:
  // Writes the value straight to the registry, bypassing SetAndSaveLanguage, so a test can plant
  // text that function would refuse. The write returns an error that converts to false on success.
  // A failing ASSERT leaves only this helper; the calling test runs on.
  void Store(const Common::String& value) {
    ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE,
                                            u"SOFTWARE\\Tolvane\\Global", u"language",
                                            Common::RegValueData(value)));
  }

  test_support::ScopedRegistryRoot registry_;
};

TEST_F(SavedLanguage, RoundTripsThroughTheRegistryFile) {
  // "fr" is a marker: it differs from what is saved, so the list shows whether the later calls
  // changed it.
  SetLanguage("fr");
  EXPECT_TRUE(SetAndSaveLanguage("pt_BR.UTF-8"));
  EXPECT_NE(test_support::ReadFileText(registry_.MachineFile("Global")).find("pt_BR"),
            std::string::npos);
  // Puts the marker back, so "pt_BR" in the list below can come only from the load and not from
  // the call that saved it.
  SetLanguage("fr");
  LoadSavedLanguage();
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"pt_BR"}));
}

TEST_F(SavedLanguage, AnUnusableNameIsNotStored) {
  EXPECT_FALSE(SetAndSaveLanguage("C"));
  // Not even the file is made, so the refusal comes before any write.
  EXPECT_FALSE(std::filesystem::exists(registry_.MachineFile("Global")));
  SetLanguage("fr");
  LoadSavedLanguage();
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"fr"}));
}

struct StoredCase {
  const char* label;
  // Converted to Common::String by Store; its length in characters is what separates "zh_Hant" (7,
  // applied) from "de_DE.UT" (8, ignored).
  const char16_t* stored;
  const char* after;  // the list after LoadSavedLanguage, starting from "fr"
};

class StoredValue : public SavedLanguage, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValue, IsAppliedOnlyWhenItFitsAndNormalizes) {
  Store(GetParam().stored);
  SetLanguage("fr");
  LoadSavedLanguage();
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({GetParam().after}));
}

// "zh_Hant" shows that a stored value is normalized on loading, since the list holds "zh_TW". For
// the two ignored cases the expected "fr" is the marker set before the load.
INSTANTIATE_TEST_SUITE_P(LanguageStore, StoredValue,
                         ::testing::Values(StoredCase{"Code", u"de", "de"},
                                           StoredCase{"SevenBytes", u"zh_Hant", "zh_TW"},
                                           StoredCase{"EightBytesIgnored", u"de_DE.UT", "fr"},
                                           StoredCase{"EmptyIgnored", u"", "fr"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Reading what was never saved makes no registry directory: a run refused at its start has
// changed nothing.
TEST_F(SavedLanguage, AMachineWithoutARegistryKeepsWithoutOne) {
  SetLanguage("fr");
  LoadSavedLanguage();
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"fr"}));
  EXPECT_FALSE(std::filesystem::exists(registry_.Machine()));
}

TEST_F(SavedLanguage, AValueOfAnotherKindIsIgnored) {
  // Same key and value name as Store uses, but a 32-bit number instead of text, so only the kind
  // of the value can make the load skip it.
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Global",
                                          u"language", Common::RegValueData(std::uint32_t{7})));
  SetLanguage("fr");
  LoadSavedLanguage();
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"fr"}));
}

}  // namespace
