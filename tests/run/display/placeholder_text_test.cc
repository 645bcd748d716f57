// Message formatting: "{0}"-style patterns with absent arguments, UTF-16 texts and the
// processor formatter over one variant.
#include "run/display/placeholder_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/processor/variant.h"
#include "core/text/string_helpers.h"

namespace {

// Arguments are chosen by number, not by position in the pattern, and a null argument leaves
// nothing in its place: "{1}{0}" with null and "b" gives "b".
TEST(TextFormat, PlaceholdersAndAbsentArguments) {
  EXPECT_EQ(FormatTextArgs3("{0}: Invalid argument {1}: {2}\n", "p", "'--x'", "unknown option"),
            "p: Invalid argument '--x': unknown option\n");
  EXPECT_EQ(FormatTextArgs2("{1}{0}", nullptr, "b"), "b");
  EXPECT_EQ(FormatTextArg("{0}", "a"), "a");
  // Starts filled to show that the old content is replaced, and that null input empties it.
  Common::String wide = u"x";
  EXPECT_EQ(U16FromUtf8(wide, "\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(U16FromUtf8(wide, nullptr), u"");
}

// The first two formatters return the text they also store in the given string. MakeU16String
// stops at the first NUL, and MakeStringVariant reads its bytes as UTF-8.
TEST(TextFormat, FormattingConveniences) {
  std::string narrow;
  EXPECT_EQ(FormatTextString(narrow, "df -k {0}", "/opt"), "df -k /opt");
  EXPECT_EQ(narrow, "df -k /opt");
  Common::String wide;
  EXPECT_EQ(FormatMessageWithArg(wide, u"Cannot open '{0}'.", u"/etc/x"), u"Cannot open '/etc/x'.");
  EXPECT_EQ(MakeU16String(u"ab\0cd"), u"ab");
  EXPECT_EQ(MakeU16String(nullptr), u"");
  const Processor::Variant variant = MakeStringVariant("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(variant.GetType(), Processor::Variant::TString);
  EXPECT_EQ(FormatWithVariant(u"{0} days", variant), Processor::String(u"\u00E9t\u00E9 days"));
}

}  // namespace
