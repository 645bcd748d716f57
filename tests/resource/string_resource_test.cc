// Named string resources of "resource.xml": lookups by language, the addresses that
// stay valid across language changes, the skipped and odd elements, and error 25.
#include "resource/string_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error/error.h"
#include "resource/language.h"
#include "resource/resource_test_util.h"

namespace {

struct LookupCase {
  const char* language;
  const char* name;
  const char* value;  // null: absent
};

class StringLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(StringLookup, AnswersFromTheLanguagesDocument) {
  const LookupCase& c = GetParam();
  SetLanguage(c.language);
  const char16_t* value = FindStringResource(c.name);
  if (c.value == nullptr) {
    EXPECT_EQ(value, nullptr) << ToUtf8(value);
  } else {
    EXPECT_EQ(ToUtf8(value), c.value);
  }
}

// de has its own copy (a name it lacks is absent, not taken from the root); fr has none,
// so the root copy answers; ru's copy does not parse, so nothing answers.
INSTANTIATE_TEST_SUITE_P(
    StringResource, StringLookup,
    ::testing::Values(LookupCase{"en", "greeting", "Hello"}, LookupCase{"de", "greeting", "Hallo"},
                      LookupCase{"de", "root_only", nullptr},
                      LookupCase{"fr", "root_only", "only at the root"},
                      LookupCase{"ru", "greeting", nullptr}, LookupCase{"en", "agent.rpm", nullptr},
                      LookupCase{"en", "nested", "before"},
                      LookupCase{"en", "after_nested", "found after a nested element"},
                      LookupCase{"en", "Greeting", nullptr}, LookupCase{"en", "greet", nullptr}));

TEST(StringResource, AnAddressFromBeforeAChangeStillShowsTheOldValue) {
  SetLanguage("en");
  const char16_t* english = FindStringResource("greeting");
  ASSERT_NE(english, nullptr);
  SetLanguage("de");
  EXPECT_EQ(ToUtf8(FindStringResource("greeting")), "Hallo");
  EXPECT_EQ(ToUtf8(english), "Hello");
}

TEST(StringResource, EveryChangeReloadsOnce) {
  ASSERT_NE(ResourceLoader(), nullptr);
  SetLanguage("en");
  FindStringResource("greeting");
  const std::size_t loads = ResourceLoader()->LoadCount();
  SetLanguage("de");
  SetLanguage("en");
  FindStringResource("greeting");
  FindStringResource("greeting");
  EXPECT_EQ(ResourceLoader()->LoadCount(), loads + 1);
}

TEST(StringResource, GetStringResourceCopiesTheValue) {
  SetLanguage("de");
  EXPECT_EQ(GetStringResource("greeting"), u"Hallo");
}

TEST(StringResource, AMissingNameThrowsError25WithTheNameAsToken) {
  SetLanguage("en");
  try {
    GetStringResource("no_such_string");
    FAIL() << "no error thrown";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 25u);
    EXPECT_EQ(ToUtf8(error.Message().c_str()), "The string resource is not found.");
    EXPECT_STREQ(error.FindNarrow("token"), "no_such_string");
    const std::string text = ToUtf8(error.GetText().c_str());
    EXPECT_NE(text.find("token"), std::string::npos) << text;
    EXPECT_NE(text.find("no_such_string"), std::string::npos) << text;
    EXPECT_STREQ(error.File(), "core/common/resource_str");
    EXPECT_STREQ(error.Function(), "GetStringResource");
  }
}

}  // namespace
