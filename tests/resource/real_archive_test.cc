// The program's real resource archive as the build attaches it (this test program
// carries it as its ".zip" section): the language list, one catalogue per language
// with that language's entries, the empty English root copy, the named strings and
// the CA bundle.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "resource/catalogue_loader.h"
#include "resource/language.h"
#include "resource/resource_files.h"
#include "resource/string_resource.h"

namespace {

const std::vector<std::string> kLanguages = {
    "en", "bn", "bg", "cs", "da",    "de", "es", "fr", "ko", "id", "it", "hi", "hu", "ms",   "nl",
    "ja", "nb", "pl", "pt", "pt_BR", "ru", "fi", "sr", "sv", "th", "tr", "vi", "zh", "zh_TW"};

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Column 2 of languages.tsv (the OEM code page) by language.
std::string CodePageOf(const std::string& language) {
  std::istringstream rows(ReadFile(MV_LANGUAGES_TSV));
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind(language + "\t", 0) == 0) {
      const std::size_t start = language.size() + 1;
      return row.substr(start, row.find('\t', start) - start);
    }
  }
  return "?";
}

TEST(RealArchive, ListsTheTwentyNineLanguages) { EXPECT_EQ(GetAvailableLanguages(), kLanguages); }

TEST(RealArchive, EveryLanguageHasItsCatalogueAndEnglishIsBuiltIn) {
  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(SetLanguage(language.c_str()));
    EXPECT_EQ(GetMessageCatalogueLanguage(), language);
    if (language == "en") {
      EXPECT_EQ(Common::ActiveCatalogue(), Common::BuiltinCatalogue());
      continue;
    }
    EXPECT_NE(Common::ActiveCatalogue(), Common::BuiltinCatalogue());
    EXPECT_EQ(GetMessageStringA(MSG_OEM_CODE_PAGE), CodePageOf(language));
    EXPECT_EQ(std::u16string(GetMessageStringW(MSG_SUCCESS)), u"Success");
  }
}

TEST(RealArchive, TheRootCatalogueIsEmpty) {
  SetLanguage("en");
  std::unique_ptr<si_file> root(OpenResourceFileA("mvsetup_Kestrum.msg"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Size(), 0u);
}

TEST(RealArchive, CarriesTheSystemsCaBundle) {
  std::uint32_t size = 0;
  raw_data bundle = ReadResourceFile("cert_bundle.pem", size);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bundle.get()), size), ReadFile(MV_CA_BUNDLE));
}

TEST(RealArchive, NamedStringsLoadAndAMissingOneIsError25) {
  SetLanguage("en");
  ASSERT_NE(ResourceLoader(), nullptr);
  try {
    GetStringResource("no_such_string");
    FAIL() << "no error thrown";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 25u);
  }
}

}  // namespace
