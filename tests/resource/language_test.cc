// The UI language: normalization, SetLanguage with its listeners, the registration
// order of listeners, and the detection at first use (through the probe, whose
// environment is chosen per case).
#include "resource/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/diag/probe_runner.h"

namespace {

// Covers the UI language from its name to its listeners. Names are first normalized to the codes
// the archive uses; SetLanguage then stores the code and calls the registered listeners if it
// differs from the current one. The listeners here write letters to g_calls, so one vector shows
// both how often and in what order they ran. Language and listener list belong to the process, so
// the fixture resets them around each test, while detection at first use runs in a separate probe
// process.
struct NormalizeCase {
  const char* name;
  const char* code;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, GivesTheArchivesCode) {
  EXPECT_EQ(NormalizeLanguageCode(GetParam().name), GetParam().code);
}

// Hong Kong, Macau and "Hant" names join Taiwan's code, and "en_UK" is taken as "en_GB". Some
// regions are kept, such as es_MX and pt_BR; the rest shrink to two characters, so pt_PT gives
// "pt" and "C.UTF-8" gives "C.". A name shorter than two characters, or null, gives an empty code.
INSTANTIATE_TEST_SUITE_P(
    Language, Normalize,
    ::testing::Values(NormalizeCase{"zh_TW.UTF-8", "zh_TW"}, NormalizeCase{"zh_HK", "zh_TW"},
                      NormalizeCase{"zh_MO.GB18030", "zh_TW"}, NormalizeCase{"zh_Hant_TW", "zh_TW"},
                      NormalizeCase{"zh_CN.UTF-8", "zh"}, NormalizeCase{"en_UK", "en_GB"},
                      NormalizeCase{"en_GB.UTF-8", "en_GB"}, NormalizeCase{"en_US.UTF-8", "en"},
                      NormalizeCase{"es_MX", "es_MX"}, NormalizeCase{"pt_BR.UTF-8", "pt_BR"},
                      NormalizeCase{"pt_PT", "pt"}, NormalizeCase{"de_DE.UTF-8", "de"},
                      NormalizeCase{"C.UTF-8", "C."}, NormalizeCase{"zh", "zh"},
                      NormalizeCase{"C", ""}, NormalizeCase{"", ""}, NormalizeCase{nullptr, ""}));

// Counts the calls of two listeners and records their order.
std::vector<char> g_calls;
void ListenerA() { g_calls.push_back('A'); }
void ListenerB() { g_calls.push_back('B'); }
// Leaves no letter in g_calls, so tests see its effect through the exception and through the calls
// that are missing after it.
void Throwing() { throw std::runtime_error("listener failed"); }
// Registers another listener while its own call is still running.
void RegistersB() {
  g_calls.push_back('R');
  AddLanguageListener(&ListenerB);
}

class Listeners : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is set before the calls are cleared, so each test starts from "en" with an
    // empty record.
    SetLanguage("en");
    g_calls.clear();
  }
  // Removes all four whether or not the test added them. A leftover Throwing would make the next
  // SetUp throw when it changes the language.
  void TearDown() override {
    for (LanguageListener l : {&ListenerA, &ListenerB, &Throwing, &RegistersB})
      RemoveLanguageListener(l);
  }
};

// Adding a listener calls it at once, which gives the first 'A'. "de_DE.UTF-8" is a change and
// gives the second; "de" is the same code after normalization, so it succeeds without a call.
TEST_F(Listeners, AChangeCallsEveryListenerOnceAndTheSameLanguageNone) {
  AddLanguageListener(&ListenerA);
  AddLanguageListener(&ListenerA);  // already there: neither added nor called
  EXPECT_EQ(g_calls, std::vector<char>({'A'}));
  EXPECT_TRUE(SetLanguage("de_DE.UTF-8"));
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"de"}));
  EXPECT_TRUE(SetLanguage("de"));
  EXPECT_EQ(g_calls, std::vector<char>({'A', 'A'}));
}

// A refused name returns false and leaves the list as it was. The single 'A' comes from the
// registration.
TEST_F(Listeners, UnusableNamesChangeNothing) {
  AddLanguageListener(&ListenerA);
  EXPECT_FALSE(SetLanguage("C"));
  EXPECT_FALSE(SetLanguage(""));
  EXPECT_FALSE(SetLanguage(nullptr));
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"en"}));
  EXPECT_EQ(g_calls, std::vector<char>({'A'}));
}

// Detection turns the same name into "zh_TW,zh"; an explicit choice keeps one code.
TEST_F(Listeners, SetLanguageAddsNoFallbacks) {
  EXPECT_TRUE(SetLanguage("zh_HK"));
  EXPECT_EQ(CopyLanguageList(), std::vector<std::string>({"zh_TW"}));
}

// A listener joins the list after its first call, so the B added during that call stands ahead of
// RegistersB. On the change to "fr", B runs first, then R; R tries to add B again, which is
// already there and is not called a second time.
TEST_F(Listeners, OneRegisteredDuringAFirstCallRunsBeforeTheOneThatRegisteredIt) {
  AddLanguageListener(&RegistersB);
  g_calls.clear();
  SetLanguage("fr");
  EXPECT_EQ(g_calls, std::vector<char>({'B', 'R'}));
}

TEST_F(Listeners, AThrowingListenerEndsTheNotificationAndReleasesTheMutex) {
  AddLanguageListener(&ListenerA);
  // The listener stays registered although its first call throws. It stands between A and B, so
  // the change to "it" calls A, throws, and does not reach B.
  EXPECT_THROW(AddLanguageListener(&Throwing), std::runtime_error);
  AddLanguageListener(&ListenerB);
  g_calls.clear();
  EXPECT_THROW(SetLanguage("it"), std::runtime_error);
  EXPECT_EQ(g_calls, std::vector<char>({'A'}));
  RemoveLanguageListener(&Throwing);
  // Another thread is used because a mutex still held by this one would block it, whereas a
  // recursive mutex would let the same thread pass and hide the mistake.
  std::thread other([] { EXPECT_TRUE(SetLanguage("nl")); });
  other.join();
  EXPECT_EQ(g_calls, std::vector<char>({'A', 'A', 'B'}));
}

TEST(LanguageGeneration, TheGenerationListenerCountsChanges) {
  AddLanguageListener(&GenerationListener);
  SetLanguage("en");
  // Read after "en" is set, since adding the listener and that change may both have counted. From
  // here "de" and "fr" count and the repeated "de" does not.
  const std::uint64_t before = LanguageGeneration();
  SetLanguage("de");
  SetLanguage("de");
  SetLanguage("fr");
  EXPECT_EQ(LanguageGeneration(), before + 2);
}

struct DetectCase {
  const char* label;
  const char* lang;  // null: unset
  const char* list;
};

class Detection : public ::testing::TestWithParam<DetectCase> {};

// The language list is settled at first use, so each case needs a fresh process. LC_ALL is removed
// to keep the machine's own setting from affecting the result.
TEST_P(Detection, FirstUseTakesLangAndItsFallbacks) {
  if (access("/etc/i18n", F_OK) == 0) GTEST_SKIP() << "/etc/i18n decides on this machine";
  const DetectCase& c = GetParam();
  EnvOverrides env = {{"LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt},
                      {"LC_ALL", std::nullopt}};
  const ProbeResult r = RunProbe(MV_RESOURCE_PROBE, {"languages"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(c.list) + "\n");
}

// The order of the list is the order of the search: Spanish puts "es" before "es_ES", while Brazil
// puts the region first. An unset, empty or too short LANG gives "en". The overlong value is cut,
// which does no harm because the code is at its start.
INSTANTIATE_TEST_SUITE_P(
    Language, Detection,
    ::testing::Values(DetectCase{"Spanish", "es_ES.UTF-8", "es,es_ES"},
                      DetectCase{"HongKong", "zh_HK.UTF-8", "zh_TW,zh"},
                      DetectCase{"Brazil", "pt_BR.UTF-8", "pt_BR,pt"},
                      DetectCase{"German", "de_DE.UTF-8", "de"}, DetectCase{"Unset", nullptr, "en"},
                      DetectCase{"Empty", "", "en"}, DetectCase{"TooShort", "C", "en"},
                      DetectCase{"LongValueCut", "de_DE.UTF-8@euro_and_a_very_long_modifier",
                                 "de"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
