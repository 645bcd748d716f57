// The process archive of this test program (its ".zip" section): the language search,
// members by language, whole-member reads, the language list and the file wrapper.
#include "resource/resource_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/catalogue/message_ids.h"
#include "core/diag/probe_runner.h"
#include "resource/language.h"
#include "resource/resource_test_util.h"
#include "resource/string_resource.h"

namespace {

// Exercises the archive attached to this test program through its two kinds of lookup: the search
// along the current language list and the read for one named language. SetLanguage steers the
// search, so tests set it before they open anything; the process archive itself is opened once and
// shared. Further tests cover how errors pass from a zip member through the file wrapper, what
// null handles do, and lookups on several threads during language changes.
std::string FindLanguageOf(const char* name) {
  char code[16] = {};
  ResourceArchive::FindLanguage(GetResourceArchive(), name, code, sizeof code);
  return code;
}

TEST(ResourceFiles, TheProgramsOwnSectionIsTheProcessArchive) {
  ASSERT_NE(GetResourceArchive(), nullptr);
  EXPECT_EQ(GetResourceArchive(), GetResourceArchive());
}

// The probe is needed because the list with its fallback, zh_TW then zh, comes from detection and
// not from SetLanguage. "nowhere.txt" is reported as "en" just like a root member, so this answer
// does not prove that a member exists.
TEST(ResourceFiles, ZhTwFindsZhTwThenZhThenTheRoot) {
  if (access("/etc/i18n", F_OK) == 0) GTEST_SKIP() << "/etc/i18n decides on this machine";
  const ProbeResult r =
      RunProbe(MV_RESOURCE_PROBE, {"find", "tw.txt", "eula.txt", "root.txt", "nowhere.txt"},
               {{"LANG", "zh_TW.UTF-8"}, {"LC_ALL", std::nullopt}});
  EXPECT_EQ(r.out, "tw.txt=zh_TW\neula.txt=zh\nroot.txt=en\nnowhere.txt=en\n") << r.err;
}

// With "de" set, "resource.xml" has its own member but "eula.txt" falls back to the root, reported
// as "en". The last check shows how to detect a missing member: opening it fails, although
// FindLanguage still says "en".
TEST(ResourceFiles, TheSearchFollowsSetLanguage) {
  SetLanguage("de");
  std::unique_ptr<si_file> xml = OpenResourceFileA("resource.xml");
  ASSERT_TRUE(xml);
  EXPECT_NE(ReadWhole(*xml).find("Hallo"), std::string::npos);
  EXPECT_EQ(FindLanguageOf("resource.xml"), "de");
  EXPECT_EQ(FindLanguageOf("eula.txt"), "en");
  SetLanguage("zh");
  EXPECT_EQ(ReadMember("eula.txt"), "zh eula\n");
  std::unique_ptr<si_file> wide = OpenResourceFile(u"tw.txt");
  ASSERT_TRUE(wide);
  EXPECT_EQ(ReadWhole(*wide), "zh tw\n");
  SetLanguage("en");
  EXPECT_EQ(ReadMember("eula.txt"), "root eula\n");
  EXPECT_EQ(FindLanguageOf("resource.xml"), "en");
  EXPECT_EQ(FindLanguageOf("nowhere.txt"), "en");
  EXPECT_FALSE(OpenResourceFileA("nowhere.txt"));
}

struct ByLanguageCase {
  const char* language;
  const char* name;
  const char* content;  // null: nothing opens
};

class ByLanguage : public ::testing::TestWithParam<ByLanguageCase> {};

// The language is passed directly, so the current setting and its fallbacks play no part.
TEST_P(ByLanguage, OpensThatLanguageOnly) {
  const ByLanguageCase& c = GetParam();
  std::uint32_t size = 0;
  raw_data data = ResourceArchive::ReadWholeFile(GetResourceArchive(), c.name, c.language, size);
  if (c.content == nullptr) {
    EXPECT_FALSE(data);
  } else {
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), c.content);
  }
}

// zh_TW has no "eula.txt" of its own and does not fall back to zh, so nothing opens. The root is
// addressed as "en"; an empty language does not reach it. Letter case is ignored in both the
// language and the name.
INSTANTIATE_TEST_SUITE_P(ResourceFiles, ByLanguage,
                         ::testing::Values(ByLanguageCase{"en", "eula.txt", "root eula\n"},
                                           ByLanguageCase{"zh", "eula.txt", "zh eula\n"},
                                           ByLanguageCase{"zh_TW", "eula.txt", nullptr},
                                           ByLanguageCase{"", "eula.txt", nullptr},
                                           ByLanguageCase{"ZH_tw", "TW.TXT", "zh_TW tw\n"}));

// A whole-member read gives null for an empty member just as for a missing one, and leaves the
// size untouched at 7. Opening the member tells them apart, because an empty one opens with size
// 0.
TEST(ResourceFiles, AnEmptyMemberReadsAsNull) {
  std::uint32_t size = 7;
  EXPECT_FALSE(ReadResourceFile("empty.txt", size));
  EXPECT_EQ(size, 7u);
  std::unique_ptr<si_file> empty = OpenResourceFileA("empty.txt");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Size(), 0u);
}

// The empty item between two commas is kept, so callers can meet an empty language name in the
// list.
TEST(ResourceFiles, LanguagesAreTheLocalesMemberSplitAtCommas) {
  EXPECT_EQ(GetAvailableLanguages(), std::vector<std::string>({"en", "de", "", "zh_TW"}));
}

TEST(ResourceFiles, FindLanguageCutsToTheBuffer) {
  SetLanguage("zh_TW");
  // Filled with 'x' so that the terminator has to be written: four bytes hold "zh_" and the NUL,
  // and "zh_TW" is cut.
  char code[4] = {'x', 'x', 'x', 'x'};
  ResourceArchive::FindLanguage(GetResourceArchive(), "tw.txt", code, sizeof code);
  EXPECT_STREQ(code, "zh_");
}

TEST(SIFileWrapper, ReadsAndSizes) {
  SetLanguage("en");
  std::unique_ptr<si_file> file = OpenResourceFileA("eula.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 10u);
  EXPECT_EQ(ReadWhole(*file), "root eula\n");
  EXPECT_FALSE(file->Failed()) << ToUtf8(file->LastError().GetText().c_str());
}

// Zip members cannot rewind: the member's own error comes through the byte form.
TEST(SIFileWrapper, AFailedRewindHandsOverTheMembersError) {
  std::unique_ptr<si_file> file = OpenResourceFileA("eula.txt");
  ASSERT_TRUE(file);
  // Rewind returns nothing that is checked here; the failure is found through LastError.
  file->Rewind();
  EXPECT_EQ(file->LastError().Code(), 0x4000Eu);
  EXPECT_STREQ(file->LastError().Function(), "Rewind");
}

TEST(SIFileWrapper, AFailedReadKeepsTheMembersErrorAndReadsNothingMore) {
  std::unique_ptr<si_file> file = OpenResourceFileA("corrupt.txt");
  ASSERT_TRUE(file);
  // The CRC covers the whole member, so the damage shows once everything has been read.
  ReadWhole(*file);
  ASSERT_TRUE(file->Failed());
  EXPECT_EQ(file->LastError().Code(), 0x4000Du);  // the CRC check of the zip reader
  char buffer[16];
  // A start value of 99 proves that the read after the failure sets the count to 0 instead of
  // leaving it. The size is given as 0 from then on as well.
  std::uint64_t done = 99;
  file->Read(buffer, sizeof buffer, done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file->Size(), 0u);
}

// The outputs start at 5 to show that a call on a null handle leaves them alone. A null return
// from GetLastError therefore means there was no handle, while a sound member without an error
// gives a buffer.
TEST(ResourceArchiveHandles, NullOrFailedHandlesAnswerFalseAndTouchNothing) {
  std::uint64_t size = 5;
  std::uint32_t done = 5, bytes = 5;
  char buffer[4];
  EXPECT_FALSE(ResourceArchive::GetFileSize(nullptr, size));
  EXPECT_FALSE(ResourceArchive::RewindFile(nullptr));
  EXPECT_FALSE(ResourceArchive::ReadFile(nullptr, buffer, 4, done));
  EXPECT_EQ(ResourceArchive::GetLastError(nullptr, bytes), nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(done, 5u);
  ResourceArchive::File* member = ResourceArchive::OpenFile(GetResourceArchive(), "root.txt", "en");
  ASSERT_NE(member, nullptr);
  // "No error" is itself encoded, as the single byte 0x01. The buffer belongs to the caller and is
  // released with free.
  std::uint8_t* none = ResourceArchive::GetLastError(member, bytes);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(bytes, 1u);
  EXPECT_EQ(none[0], 0x01);
  std::free(none);
  ResourceArchive::CloseFile(member);
}

}  // namespace

namespace {

// Lookups of every kind on other threads while the language keeps changing: each
// answers from one language or another, never from a half-made state.
TEST(ResourceLayer, LookupsWhileTheLanguageChanges) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    // Readers count mismatches in an atomic and the main thread checks the total once, after they
    // have ended.
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string greeting = ToUtf8(FindStringResource("greeting"));
        const std::string success = ToUtf8(GetMessageStringW(MSG_SUCCESS));
        const std::string eula = ReadMember("eula.txt");
        if (greeting != "Hello" && greeting != "Hallo") ++bad;
        if (success != "Success" && success != "Erfolg") ++bad;
        // This text has one accepted value because the three languages used below all find the
        // root member; the other two texts may come from either side of a switch.
        if (eula != "root eula\n") ++bad;
      }
    });
  }
  const char* const languages[] = {"de", "en", "fr"};
  // Neighbouring rounds use different languages, so from the second round on each call is a real
  // change that reloads state under the readers.
  for (int round = 0; round < 300; ++round) SetLanguage(languages[round % 3]);
  // Set before the joins, as the readers loop until they see it.
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
