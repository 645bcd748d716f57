// Processor::String (the ICU string under the system's name) and the two
// narrow-text helpers beside it.
#include "core/processor/processor_string.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "core/catalogue/message_ids.h"

namespace {

using Processor::String;

// Checks what Processor::String adds to the ICU string, namely construction from narrow text and
// exchange with Common::String, together with ICU's own operations and a catalogue lookup. The
// tables at the end cover the free helpers that produce narrow text.
TEST(ProcessorStringTest, NarrowTextWidensEachByte) {
  // Each byte must be widened as unsigned: with sign extension 0xE9 would become 0xFFE9.
  const String s("\xE9\x41");
  ASSERT_EQ(s.length(), 2);
  EXPECT_EQ(s.charAt(0), 0x00E9);
  EXPECT_EQ(s.charAt(1), 0x0041);
}

TEST(ProcessorStringTest, NullNarrowPointerGivesValidEmptyString) {
  // The cast selects the narrow-text constructor, which has to treat null as empty.
  const String s(static_cast<const char*>(nullptr));
  EXPECT_TRUE(s.isEmpty());
  EXPECT_FALSE(s.isBogus());
}

TEST(ProcessorStringTest, TerminatedBufferOfInlineCapacityString) {
  String s(u"1234567");
  const char16_t* buffer = s.getTerminatedBuffer();
  ASSERT_NE(buffer, nullptr);
  // Index 7 is one past the last unit; the terminator there must not count towards the length.
  EXPECT_EQ(buffer[7], u'\0');
  EXPECT_EQ(s.length(), 7);
}

TEST(ProcessorStringTest, CommonStringRoundTripWithoutTranscoding) {
  // Four units: one for "a", two for the surrogate pair and one for U+F880.
  const Common::String text = u"a\U0001F600\xF880";
  const String s(text);
  EXPECT_EQ(s.length(), 4);
  EXPECT_EQ(s.ToCommon(), text);
}

TEST(ProcessorStringTest, IcuOperationsAreAvailable) {
  String s(u"  Mixed Case  ");
  s.trim().toUpper(icu::Locale("en_US"));
  EXPECT_EQ(s, String(u"MIXED CASE"));
  // The two leading spaces are gone by now, so "C" follows "MIXED" and one space at index 6.
  EXPECT_EQ(s.indexOf(u'C'), 6);
}

TEST(ProcessorStringTest, CatalogueString) {
  EXPECT_EQ(Processor::CatalogueString(MSG_PROC_FILE_DISK_FULL), String(u"Disk is full."));
}

// Here a pair gives standard UTF-8, unlike the processor's UTF-8 converter, which writes six bytes
// for it.
TEST(Utf16ToUtf8StringTest, Table) {
  EXPECT_EQ(Utf16ToUtf8String(nullptr), "");
  EXPECT_EQ(Utf16ToUtf8String(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(Utf16ToUtf8String(u"a\U0001F600"), "a\xF0\x9F\x98\x80");  // a pair becomes four bytes
}

struct NumCase {
  const char* name;
  const char* pattern;
  std::uint32_t value;
  const char* result;
};

class FormatStringANumTest : public testing::TestWithParam<NumCase> {};

TEST_P(FormatStringANumTest, Expands) {
  const NumCase& c = GetParam();
  EXPECT_EQ(FormatStringANum(c.pattern, c.value), c.result);
}

// 4294967295 is the largest 32-bit value and must not print as -1. There is one argument, index 0,
// so "{1}" is out of range and the whole pattern comes back unexpanded, its valid "{0}" included.
INSTANTIATE_TEST_SUITE_P(Table, FormatStringANumTest,
                         testing::Values(NumCase{"Once", "cert{0}.pem", 3, "cert3.pem"},
                                         NumCase{"Twice", "{0}-{0}", 4294967295u,
                                                 "4294967295-4294967295"},
                                         NumCase{"NoPlaceholder", "plain", 7, "plain"},
                                         NumCase{"IndexPastList", "{1} {0}", 7, "{1} {0}"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
