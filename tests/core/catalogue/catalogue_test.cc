#include "core/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/catalogue/builtin_catalogue.h"
#include "core/catalogue/message_ids.h"

namespace {

constexpr std::uint32_t kTableEnd = Common::kFirstMessageId + 4 * Common::kCatalogueEntryCount;
static_assert(Common::kLastMessageId == 19328 && kTableEnd == 19332);

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

bool IsNarrow(MessageId id) {
  const auto& narrow = Common::kNarrowMessageIds;
  return std::find(std::begin(narrow), std::end(narrow), id) != std::end(narrow);
}

// Offset of the text of `id` from the catalogue's first byte.
std::uint32_t TextOffset(const std::uint8_t* cat, MessageId id) { return id + Word(cat + id); }

std::u16string WideAt(const std::uint8_t* cat, MessageId id) {
  std::u16string s;
  for (std::uint32_t at = TextOffset(cat, id);; at += 2) {
    char16_t unit = static_cast<char16_t>(cat[at] | (cat[at + 1] << 8));
    if (!unit) return s;
    s += unit;
  }
}

std::string NarrowAt(const std::uint8_t* cat, MessageId id) {
  return reinterpret_cast<const char*>(cat + TextOffset(cat, id));
}

// Every format invariant of a catalogue of `size` bytes; the first failure
// is returned as text, empty when all hold.
std::string CheckFormat(const std::uint8_t* cat, std::size_t size) {
  if (size < kTableEnd) return "shorter than the entry table";
  if (Word(cat) != size) return "size word " + std::to_string(Word(cat));
  if (Word(cat + 4) != Common::kCatalogueFormat) return "format " + std::to_string(Word(cat + 4));
  std::uint32_t firstText = UINT32_MAX, wideEnd = kTableEnd, narrowStart = UINT32_MAX;
  for (MessageId id = Common::kFirstMessageId; id <= Common::kLastMessageId; id += 4) {
    const std::uint64_t at = std::uint64_t{id} + Word(cat + id);
    const std::string where = "entry " + std::to_string(id) + ": ";
    if (at < kTableEnd || at >= size) return where + "offset outside the text pool";
    firstText = std::min<std::uint32_t>(firstText, at);
    std::uint64_t end = at;
    if (IsNarrow(id)) {
      while (end < size && cat[end]) ++end;
      if (end == size) return where + "8-bit text without NUL";
      if (end > at) narrowStart = std::min<std::uint32_t>(narrowStart, at);
    } else {
      if (at % 2) return where + "UTF-16 text at an odd offset";
      while (end + 1 < size && (cat[end] || cat[end + 1])) end += 2;
      if (end + 1 >= size) return where + "UTF-16 text without NUL unit";
      wideEnd = std::max<std::uint32_t>(wideEnd, end + 2);
    }
  }
  if (firstText != kTableEnd) return "the first text does not begin where the table ends";
  if (narrowStart != UINT32_MAX && narrowStart < wideEnd) return "8-bit text among UTF-16 texts";
  return "";
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generated catalogue files (the build passes their directory).
std::string MsgPath(const std::string& lang) {
  return std::string(MV_CATALOGUE_MSG_DIR "/") + (lang.empty() ? "" : lang + "/") +
         "mvsetup_Kestrum.msg";
}

// A catalogue built by the test, placed inside a larger buffer so that the
// bytes just before and just after it are valid addresses.
class TestCatalogue {
 public:
  explicit TestCatalogue(const std::map<MessageId, std::u16string>& texts) {
    std::vector<std::uint8_t> pool{0, 0};  // shared empty text
    std::vector<std::uint32_t> at(Common::kCatalogueEntryCount, kTableEnd);
    for (const auto& [id, text] : texts) {
      at[(id - Common::kFirstMessageId) / 4] = kTableEnd + pool.size();
      for (char16_t u : text) pool.insert(pool.end(), {std::uint8_t(u), std::uint8_t(u >> 8)});
      pool.insert(pool.end(), {0, 0});
    }
    size_ = kTableEnd + pool.size();
    buffer_.assign(kMargin, 0xAA);
    Put(size_);
    Put(Common::kCatalogueFormat);
    for (std::uint32_t i = 0; i < at.size(); ++i) Put(at[i] - (Common::kFirstMessageId + 4 * i));
    buffer_.insert(buffer_.end(), pool.begin(), pool.end());
    buffer_.insert(buffer_.end(), kMargin, 0xAA);
  }
  const std::uint8_t* data() const { return buffer_.data() + kMargin; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kMargin = 16;
  void Put(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) buffer_.push_back(std::uint8_t(w >> (8 * i)));
  }
  std::vector<std::uint8_t> buffer_;
  std::size_t size_ = 0;
};

// Restores the built-in catalogue and removes any hook after each test.
class CatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Common::SetCatalogueFirstUseHook(nullptr);
    Common::SetActiveCatalogue(nullptr);
  }
};

TEST_F(CatalogueTest, BuiltinCatalogueHasTheFormat) {
  const std::uint8_t* cat = Common::BuiltinCatalogue();
  EXPECT_EQ(CheckFormat(cat, Common::CatalogueDetail::kBuiltinCatalogueSize), "");
  EXPECT_EQ(Common::ActiveCatalogue(), cat);
}

struct FixedText {
  MessageId id;
  const char16_t* text;
};

class CatalogueTextTest : public CatalogueTest, public ::testing::WithParamInterface<FixedText> {};

TEST_P(CatalogueTextTest, IdentifierGivesItsEnglishText) {
  EXPECT_EQ(std::u16string(GetMessageStringW(GetParam().id)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    FixedIdentifiers, CatalogueTextTest,
    ::testing::Values(FixedText{1532, u"Failed to parse command line."}, FixedText{1548, u"Error"},
                      FixedText{2432, u" bytes"}, FixedText{2436, u" GB"}, FixedText{2440, u" KB"},
                      FixedText{2444, u" MB"}, FixedText{2448, u" TB"}, FixedText{7492, u"Bytes"},
                      FixedText{7496, u"GB"}, FixedText{7500, u"KB"}, FixedText{7504, u"MB"},
                      FixedText{7508, u"TB"}, FixedText{11360, u"Bytes"}, FixedText{11364, u"GB"},
                      FixedText{11368, u"KB"}, FixedText{11372, u"MB"}, FixedText{11376, u"TB"},
                      FixedText{MSG_SUCCESS, u"Success"},
                      FixedText{MSG_READ_FILE_ERROR, u"Error occurred while reading the file."}),
    [](const auto& info) { return "Id" + std::to_string(info.param.id); });

TEST_F(CatalogueTest, EnglishLanguageEntries) {
  EXPECT_STREQ(GetMessageStringA(MSG_OEM_CODE_PAGE), "windows-850");
  EXPECT_STREQ(GetMessageStringA(MSG_PLURAL_RULE), "1");
  EXPECT_STREQ(GetMessageStringA(MSG_LOCALE_NAME), "en_US");
}

struct LanguageFile {
  const char* lang;
  const char* oemCodePage;
  const char* pluralRule;
};

class CatalogueFileTest : public ::testing::TestWithParam<LanguageFile> {};

TEST_P(CatalogueFileTest, HasTheFormatAndTheLanguageEntries) {
  const std::vector<std::uint8_t> file = ReadFile(MsgPath(GetParam().lang));
  ASSERT_FALSE(file.empty()) << MsgPath(GetParam().lang);
  ASSERT_EQ(CheckFormat(file.data(), file.size()), "");
  EXPECT_EQ(NarrowAt(file.data(), MSG_OEM_CODE_PAGE), GetParam().oemCodePage);
  EXPECT_EQ(NarrowAt(file.data(), MSG_PLURAL_RULE), GetParam().pluralRule);
  EXPECT_EQ(NarrowAt(file.data(), MSG_LOCALE_NAME).substr(0, 2), std::string(GetParam().lang, 2));
  EXPECT_EQ(WideAt(file.data(), 1532), u"Failed to parse command line.");
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveLanguages, CatalogueFileTest,
    ::testing::Values(
        LanguageFile{"bn", "windows-850", "39"}, LanguageFile{"bg", "windows-850", "29"},
        LanguageFile{"cs", "windows-852", "8"}, LanguageFile{"da", "windows-850", "28"},
        LanguageFile{"de", "cp850", "2"}, LanguageFile{"es", "windows-850", "12"},
        LanguageFile{"fr", "windows-850", "17"}, LanguageFile{"ko", "euc-kr", "3"},
        LanguageFile{"id", "windows-857", "25"}, LanguageFile{"it", "cp850", "15"},
        LanguageFile{"hi", "windows-850", "36"}, LanguageFile{"hu", "windows-850", "26"},
        LanguageFile{"ms", "windows-850", "34"}, LanguageFile{"nl", "cp850", "6"},
        LanguageFile{"ja", "sjis", "9"}, LanguageFile{"nb", "windows-865", "30"},
        LanguageFile{"pl", "cp852", "5"}, LanguageFile{"pt", "windows-850", "19"},
        LanguageFile{"pt_BR", "windows-850", "11"}, LanguageFile{"ru", "windows-866", "0"},
        LanguageFile{"fi", "windows-850", "32"}, LanguageFile{"sr", "windows-850", "33"},
        LanguageFile{"sv", "windows-850", "31"}, LanguageFile{"th", "tis-620", "16"},
        LanguageFile{"tr", "windows-857", "35"}, LanguageFile{"vi", "windows-850", "37"},
        LanguageFile{"zh", "gb2312", "13"}, LanguageFile{"zh_TW", "big5", "14"}),
    [](const auto& info) { return std::string(info.param.lang); });

TEST(CatalogueFileTest, RootCopyIsEmpty) {
  std::ifstream in(MsgPath(""), std::ios::binary);
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
}

TEST_F(CatalogueTest, SwitchingTheCatalogueSwitchesTheTexts) {
  const char16_t* english = GetMessageStringW(1532);
  TestCatalogue other({{1532, u"Befehlszeile nicht lesbar."}, {Common::kLastMessageId, u"z"}});
  ASSERT_EQ(CheckFormat(other.data(), other.size()), "");

  Common::SetActiveCatalogue(other.data());
  EXPECT_EQ(Common::ActiveCatalogue(), other.data());
  EXPECT_EQ(std::u16string(GetMessageStringW(1532)), u"Befehlszeile nicht lesbar.");
  EXPECT_EQ(std::u16string(GetMessageStringW(Common::kLastMessageId)), u"z");
  EXPECT_TRUE(Common::IsInActiveCatalogue(GetMessageStringW(1532)));
  EXPECT_FALSE(Common::IsInActiveCatalogue(english));
  EXPECT_EQ(std::u16string(english), u"Failed to parse command line.");  // still readable

  Common::SetActiveCatalogue(nullptr);
  EXPECT_EQ(Common::ActiveCatalogue(), Common::BuiltinCatalogue());
  EXPECT_EQ(GetMessageStringW(1532), english);
}

struct Boundary {
  const char* name;
  bool fromEnd;  // offset counts from first byte + total size
  std::ptrdiff_t offset;
  bool inside;
};

class CatalogueBoundaryTest : public CatalogueTest,
                              public ::testing::WithParamInterface<Boundary> {};

TEST_P(CatalogueBoundaryTest, IsInActiveCatalogue) {
  TestCatalogue cat({{8, u"a"}});
  Common::SetActiveCatalogue(cat.data());
  const std::uint8_t* base = cat.data() + (GetParam().fromEnd ? cat.size() : 0);
  EXPECT_EQ(Common::IsInActiveCatalogue(base + GetParam().offset), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, CatalogueBoundaryTest,
                         ::testing::Values(Boundary{"ByteBefore", false, -1, false},
                                           Boundary{"FirstByte", false, 0, true},
                                           Boundary{"LastByte", true, -1, true},
                                           Boundary{"ByteAfter", true, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueTest, NullIsNotInTheCatalogue) {
  EXPECT_FALSE(Common::IsInActiveCatalogue(nullptr));
}

int g_hookRuns = 0;
const TestCatalogue* g_hookCatalogue = nullptr;

// Stands for catalogue loading: looks texts up itself, disturbs errno and
// makes another catalogue active.
void LoadingHook() {
  ++g_hookRuns;
  EXPECT_NE(GetMessageString(1532), nullptr);  // no second run, no deadlock
  errno = EINVAL;
  Common::SetActiveCatalogue(g_hookCatalogue->data());
}

TEST_F(CatalogueTest, FirstUseHookRunsOnceAndKeepsErrno) {
  TestCatalogue loaded({{1532, u"geladen"}});
  g_hookRuns = 0;
  g_hookCatalogue = &loaded;
  Common::SetCatalogueFirstUseHook(LoadingHook);

  errno = ENOENT;
  EXPECT_EQ(std::u16string(GetMessageStringW(1532)), u"geladen");  // the first lookup already loads
  EXPECT_EQ(errno, ENOENT);
  GetMessageString(1548);
  EXPECT_EQ(g_hookRuns, 1);
}

}  // namespace
