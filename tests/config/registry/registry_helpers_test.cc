// The one-call helpers: existence tests, typed reads, recursive key creation, the 8-bit
// buffer read and the absorbed "not found" cases.
#include <gtest/gtest.h>

#include <cstring>

#include "config/registry/reg_helpers.h"
#include "registry_test_util.h"

namespace {

using Common::HKEY_LOCAL_MACHINE;

// Every test starts from a Global key that holds the string "language" = "en" and the dword
// "number" = 42, and the tests below count on exactly these two values.
class Helpers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"language", u"en"));
    ASSERT_FALSE(Common::RegistryWriteValue(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"number",
                                            Common::RegValueData(std::uint32_t{42})));
  }
  // As a member it is built before SetUp runs and destroyed after the test body, so the writes in
  // SetUp already land in the temporary root and each test gets a fresh one.
  RegTest::ScopedRegistryRoot root_;
};

struct ExistsCase {
  const char* label;
  const char16_t* path;
  const char16_t* name;
  bool exists;
};

class ValueExists : public Helpers, public ::testing::WithParamInterface<ExistsCase> {};

TEST_P(ValueExists, AnswersWithoutAnError) {
  const ExistsCase& c = GetParam();
  // Starts as the opposite of the expected answer, so a call that reports success but leaves the
  // flag alone fails the next check.
  bool exists = !c.exists;
  EXPECT_FALSE(Common::RegistryValueExists(HKEY_LOCAL_MACHINE, c.path, c.name, exists));
  EXPECT_EQ(exists, c.exists);
}

// "LANGUAGE" finds the value written as "language", so names match without regard to case. A
// missing value, a missing key and a path outside the mounts all give a plain false without an
// error, although creating a key below that same outside path fails further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueExists,
    ::testing::Values(ExistsCase{"Present", u"SOFTWARE\\Tolvane\\Global", u"LANGUAGE", true},
                      ExistsCase{"MissingValue", u"SOFTWARE\\Tolvane\\Global", u"fips", false},
                      ExistsCase{"MissingKey", u"SOFTWARE\\Tolvane\\Nowhere", u"x", false},
                      ExistsCase{"AboveTheMounts", u"Software\\Other", u"x", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Helpers, TypedReadsCheckTheKind) {
  Common::String text = u"untouched";
  // The value exists but is a dword, which gives a code of its own, different from the one for an
  // absent value below. The output string has to keep its old text.
  EXPECT_EQ(Common::RegistryReadValue(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"number", text).Code(),
            0xBE0083u);
  EXPECT_EQ(text, u"untouched");
  EXPECT_EQ(Common::RegistryReadValue(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"none", text).Code(),
            0xBE0082u);
  std::uint32_t number = 0;
  EXPECT_FALSE(Common::RegistryReadValue(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"number", number));
  EXPECT_EQ(number, 42u);
}

TEST_F(Helpers, ObtainVariableNeedsRoomForTheTerminator) {
  // Three bytes hold "en" and its terminator exactly, the smallest buffer that can succeed.
  char buffer[3] = {'x', 'x', 'x'};
  EXPECT_TRUE(Common::RegistryObtainVariable(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"language",
                                             buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "en");
  // "abc" needs four bytes with the terminator, one more than there is. The buffer is refilled
  // first so that a truncated or partial copy would show.
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"language", u"abc"));
  std::memcpy(buffer, "xyz", 3);
  EXPECT_FALSE(Common::RegistryObtainVariable(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"language",
                                              buffer, sizeof buffer));
  // The buffer has no terminator now, so the length is given explicitly.
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  // A dword is refused even though its digits "42" would fit in the buffer.
  EXPECT_FALSE(Common::RegistryObtainVariable(HKEY_LOCAL_MACHINE, RegTest::kGlobal, u"number",
                                              buffer, sizeof buffer));
}

struct RecursiveCase {
  const char* label;
  const char16_t* path;
  // 0 means success. Otherwise this is the code of the inner reason, as the outer error is
  // 0xBE0010 in every failing case.
  std::uint32_t code;
  const char16_t* reaches;  // the same key opened directly, when it succeeds
};

class CreateRecursive : public Helpers, public ::testing::WithParamInterface<RecursiveCase> {};

TEST_P(CreateRecursive, TakesBothSeparators) {
  const RecursiveCase& c = GetParam();
  std::unique_ptr<Common::RegKey> global;
  ASSERT_FALSE(Common::OpenKeyPath(HKEY_LOCAL_MACHINE, RegTest::kGlobal, global));
  std::unique_ptr<Common::RegKey> made;
  Common::Error e = Common::CreateRegistryKeyRecursive(*global, c.path, made);
  if (c.code == 0) {
    ASSERT_FALSE(e) << RegTest::Utf8(e.GetText());
    std::unique_ptr<Common::RegValue> value;
    // The marker is written through the returned key and then looked up by path, which proves that
    // `made` is the deepest level and not one of its parents.
    ASSERT_FALSE(made->CreateValue(u"marker", value));
    // The handles are released from the innermost outwards before the lookup, so the check goes by
    // path alone.
    value.reset();
    made.reset();
    global.reset();
    bool exists = false;
    EXPECT_FALSE(Common::RegistryValueExists(
        HKEY_LOCAL_MACHINE, RegTest::kGlobal + u"\\" + c.reaches, u"marker", exists));
    EXPECT_TRUE(exists);
  } else {
    EXPECT_EQ(e.Code(), 0xBE0010u);
    // Must stop the test on null, because the next line builds a string from this pointer.
    ASSERT_NE(e.FindWide("path"), nullptr);
    EXPECT_EQ(Common::String(e.FindWide("path")), c.path);
    EXPECT_EQ(e.Reason().Code(), c.code);
  }
}

// "A/B\\C/" makes three levels, as both separators split and a trailing one is ignored. A leading
// separator is refused, as is a path without any name in it. The path "a\\b" is looked up again as
// "A\\B", so key names ignore case too.
INSTANTIATE_TEST_SUITE_P(
    Paths, CreateRecursive,
    ::testing::Values(RecursiveCase{"MixedSeparators", u"A/B\\C/", 0, u"A\\B\\C"},
                      RecursiveCase{"ExistingLevels", u"a\\b", 0, u"A\\B"},
                      RecursiveCase{"Empty", u"", 0xBE0080, nullptr},
                      RecursiveCase{"LeadingSeparator", u"/A", 0xBE0080, nullptr},
                      RecursiveCase{"OnlySeparators", u"\\/", 0xBE0080, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Helpers, RecursiveCreationOutsideTheMountsWrapsTheReason) {
  std::unique_ptr<Common::RegKey> hklm;
  ASSERT_FALSE(Common::OpenPredefinedKey(hklm, HKEY_LOCAL_MACHINE));
  std::unique_ptr<Common::RegKey> made;
  // The parent is the predefined key itself, so the failure comes from the levels below it and has
  // to arrive as the reason inside the outer error.
  Common::Error e = Common::CreateRegistryKeyRecursive(*hklm, u"Software\\Other\\X", made);
  EXPECT_EQ(e.Code(), 0xBE0010u);
  EXPECT_EQ(e.Reason().Code(), 0xBE0060u);
}

}  // namespace
