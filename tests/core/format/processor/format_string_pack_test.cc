// The argument-pack forms of FormatString.
#include "core/format/processor/format_string_pack.h"

#include <gtest/gtest.h>

namespace {

// The bytes C3 A9 become the single unit U+00E9, and a null argument yields empty text.
TEST(FormatStringPackTest, NarrowArgumentsAreUtf8) {
  EXPECT_EQ(FormatStringA2(u"{0} and {1}", "caf\xC3\xA9", "x"), u"caf\u00E9 and x");
  EXPECT_EQ(FormatStringA2(u"[{0}][{1}]", "a", nullptr), u"[a][]");
}

// One pack may mix narrow, Common::String and wide arguments.
TEST(FormatStringPackTest, WideArgumentsAreCopied) {
  EXPECT_EQ(FormatString2(u"{1}{0}", u"a", u"\U0001F600"), u"\U0001F600a");
  EXPECT_EQ(FormatStringPack(u"{0}-{1}-{2}", "n", Common::String(u"w"), u"p"), u"n-w-p");
}

}  // namespace
