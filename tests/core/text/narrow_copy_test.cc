/*
 * Checks the narrowing of UTF-16 text to one byte per unit, where null gives a null holder or an
 * empty string and empty text still gives a copy.
 */
#include "core/text/narrow_copy.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(NarrowCopy, NullGivesNullHolder) { EXPECT_EQ(NarrowCopy(nullptr), nullptr); }

TEST(NarrowCopy, EmptyGivesEmptyCopy) {
  auto copy = NarrowCopy(u"");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy.get(), "");
}

TEST(NarrowCopy, KeepsOnlyTheLowByteOfEachUnit) {
  const char16_t text[] = {u'4', u'2', 0x0141 /* low byte 0x41 'A' */, u'-', 0};
  auto copy = NarrowCopy(text);
  EXPECT_STREQ(copy.get(), "42A-");
}

TEST(NarrowString, IsTheCopyAsAString) {
  EXPECT_EQ(NarrowString(u"dkms-3.0"), "dkms-3.0");
  EXPECT_EQ(NarrowString(nullptr), "");
}
