/*
 * Checks text helpers against the state of the process around them, namely its environment and
 * ICU's default locale, and checks dotted IPv4 text and the plural rule number. Table rows become
 * separately named tests through their name column. Environment and locale are shared by the whole
 * process, so a test that changes one undoes the change when it ends, and such tests must not
 * overlap in one process.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <optional>

#include "core/text/case.h"
#include "core/text/environment.h"
#include "core/text/ipv4_address.h"
#include "core/text/plural.h"

namespace {

// Sets a variable of this test process only, and removes it again.
class ScopedVariable {
 public:
  // Keeps the pointer, not the text, so the name must outlive this object.
  ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedVariable() { unsetenv(name_); }

 private:
  const char* name_;
};

struct EnvironmentCase {
  const char* name;
  const char* value;  // null: unset
  Common::String expected;
};

class GetEnvironmentVariableTest : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(GetEnvironmentVariableTest, ReadsValueAsUtf16) {
  const char* kName = "MV_TEXT_TEST_VARIABLE";
  // An inherited variable would otherwise give the null case a value.
  unsetenv(kName);
  std::optional<ScopedVariable> variable;
  if (GetParam().value != nullptr) variable.emplace(kName, GetParam().value);
  // A call that left its output untouched would keep this text and fail the rows that expect an
  // empty result.
  Common::String value = u"stale";
  EXPECT_EQ(&GetEnvironmentVariable(value, u"MV_TEXT_TEST_VARIABLE"), &value);
  EXPECT_EQ(value, GetParam().expected);
}

// One malformed byte empties the whole result: "ab\xFF" does not give "ab". C1 81 carries the bits
// of 0x41, the letter A, in a longer form than UTF-8 permits, so it counts as malformed too.
const EnvironmentCase kEnvironmentCases[] = {
    {"Ascii", "/opt/x", u"/opt/x"},
    {"Utf8", "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600"},
    {"Unset", nullptr, u""},
    {"Empty", "", u""},
    {"ByteFFGivesEmpty", "ab\xFF", u""},
    {"OverlongGivesEmpty", "\xC1\x81", u""},
};
INSTANTIATE_TEST_SUITE_P(Table, GetEnvironmentVariableTest, testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetEnvironmentVariable, NonAsciiName) {
  // C3 84 is U+00C4 in UTF-8, so the lookup finds the variable only if the name is converted as
  // well as the value.
  ScopedVariable variable("MV_\xC3\x84_TEST", "1");
  Common::String value;
  EXPECT_EQ(GetEnvironmentVariable(value, u"MV_\u00C4_TEST"), u"1");
}

// Pins the default ICU locale for the test and restores it afterwards.
class ToUpperCaseTest : public testing::Test {
 protected:
  void Pin(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    ASSERT_TRUE(U_SUCCESS(status));
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }

 private:
  // Read while the fixture is built, before a test body can call Pin.
  icu::Locale saved_ = icu::Locale::getDefault();
};

TEST_F(ToUpperCaseTest, FullCaseMappingGrowsSharpS) {
  Pin("en_US");
  // Six units become seven because sharp s maps to SS, so the text cannot be converted unit for
  // unit in place.
  Common::String text = u"stra\u00DFe";
  ASSERT_TRUE(ToUpperCase(text));
  EXPECT_EQ(text, u"STRASSE");
  EXPECT_EQ(text.size(), 7u);
}

TEST_F(ToUpperCaseTest, MixedScriptsAndSupplementaryCharacters) {
  Pin("en_US");
  Common::String text = u"abc \u00E9\u03C3\u0444 \U00010428 1_%";  // Deseret small letter
  ASSERT_TRUE(ToUpperCase(text));
  EXPECT_EQ(text, u"ABC \u00C9\u03A3\u0424 \U00010400 1_%");
}

TEST_F(ToUpperCaseTest, UsesTheDefaultLocale) {
  Pin("tr_TR");
  // Turkish maps i to a dotted capital, where an English locale would give a plain I.
  Common::String text = u"i";
  ASSERT_TRUE(ToUpperCase(text));
  EXPECT_EQ(text, u"\u0130");
}

TEST_F(ToUpperCaseTest, EmptyText) {
  Pin("en_US");
  Common::String text;
  EXPECT_TRUE(ToUpperCase(text));
  EXPECT_TRUE(text.empty());
}

struct AddressCase {
  const char* name;
  std::uint32_t a, b, c, d;
  const char* text;
};

class IPv4AddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(IPv4AddressTest, DottedText) {
  const AddressCase& c = GetParam();
  const IPv4Address address(c.a, c.b, c.c, c.d);
  EXPECT_EQ(address.Text(), c.text);
  EXPECT_EQ(address.Octets(), (std::array<std::uint32_t, 4>{c.a, c.b, c.c, c.d}));
}

// Parts above 255 are neither masked nor refused, and 4294967295 would read as -1 if printed as
// signed.
const AddressCase kAddressCases[] = {
    {"Private", 192, 168, 0, 1, "192.168.0.1"},
    {"Zero", 0, 0, 0, 0, "0.0.0.0"},
    {"AboveByteKept", 256, 1000, 4294967295u, 7, "256.1000.4294967295.7"},
};
INSTANTIATE_TEST_SUITE_P(Table, IPv4AddressTest, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PluralRuleNumber, BuiltInEnglishRuleIsOne) { EXPECT_EQ(PluralRuleNumber(), 1); }

}  // namespace
