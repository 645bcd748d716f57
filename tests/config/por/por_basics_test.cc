// Names and their hash, kind names and kind indices, and the pattern-name table that the
// start-up initialisers build.
#include <gtest/gtest.h>

#include <string>

#include "config/por/por_kinds.h"
#include "config/por/por_test_units.h"
#include "config/por/unit_match.h"
#include "config/por/walkers.h"

namespace {

using namespace por_test;

TEST(PorName, LiteralsHashTheirTerminatingZero) {
  // The empty literal still hashes one byte, its terminating zero: 0 ^ (0 + 0 + 0x9E3779B9 + 0).
  EXPECT_EQ(Name("").Hash(), 0x9E3779B9u);
  // Six bytes are the five letters and the terminator; hashing only the five letters must give
  // another value.
  EXPECT_EQ(Name("first").Hash(), Por::HashName("first", 6));
  EXPECT_NE(Name("first").Hash(), Por::HashName("first", 5));
  EXPECT_EQ(Name::Literal("first").Hash(), Name("first").Hash());
  // One step by hand: h = 0 ^ (0 + 0 + 0x9E3779B9 + 'f').
  EXPECT_EQ(Por::HashName("f", 1), 0x9E3779B9u + 'f');
}

TEST(PorName, RunTimeNamesOwnTheirText) {
  // A default name and an empty run-time string hash to 0, unlike the empty literal, whose
  // terminator is hashed.
  EXPECT_EQ(Name().Hash(), 0u);
  EXPECT_EQ(Name(std::string()).Hash(), 0u);
  EXPECT_EQ(Name(std::string("first")).Hash(), Name("first").Hash());
  // A hash passed with the text is taken as given and not computed from it.
  EXPECT_EQ(Name(std::string("x"), 0).Hash(), 0u);

  // A named static array gives the text one known address, which the pointer check below relies
  // on.
  static const char kLiteral[] = "literal";
  const Name literal(kLiteral);
  const Name literal_copy = literal;
  EXPECT_FALSE(literal_copy.OwnsText());
  EXPECT_EQ(literal_copy.Text(), kLiteral);  // shared, not copied

  Name owned(std::string("owned"));
  const Name owned_copy = owned;
  EXPECT_TRUE(owned_copy.OwnsText());
  // This compares pointers: an owning copy needs a buffer of its own, or it would dangle once the
  // source is gone.
  EXPECT_NE(owned_copy.Text(), owned.Text());
  EXPECT_STREQ(owned_copy.Text(), "owned");
  EXPECT_EQ(owned_copy.Hash(), owned.Hash());

  const Name moved = std::move(owned);  // a short text lives in the string's own buffer
  // Text must point into the buffer of the new object; an address kept from the source would refer
  // to the moved-from string.
  EXPECT_STREQ(moved.Text(), "owned");
  EXPECT_TRUE(moved.OwnsText());
}

TEST(PorName, NamesCompareByTextOnly) {
  // The second name carries the made-up hash 12345, so equality cannot depend on the hash.
  EXPECT_EQ(Name("a"), Name(std::string("a"), 12345));
  EXPECT_TRUE(Por::NameLess{}(Name("B"), Name("a")));  // bytewise: 'B' < 'a'
  // A name is not less than itself, as an ordered container requires of its comparison.
  EXPECT_FALSE(Por::NameLess{}(Name("a"), Name("a")));
}

TEST(PorKinds, KindNames) {
  const char* const kExpected[] = {"nil",   "boolean", "byte",  "sbyte",  "word",     "sword",
                                   "dword", "sdword",  "qword", "sqword", "double",   "blob",
                                   "guid",  "string",  "error", "array",  "composite"};
  for (int kind = 0; kind < Por::Kind::kCount; ++kind) {
    EXPECT_EQ(Por::Util::KindName(kind), kExpected[kind]) << kind;
  }
  EXPECT_EQ(Por::Util::KindName(17), "17");
  // Out-of-range kinds are printed as unsigned 32-bit numbers, so -1 becomes 4294967295.
  EXPECT_EQ(Por::Util::KindName(-1), "4294967295");
}

TEST(PorKinds, EveryUnitReadsAsItsKindIndex) {
  for (int kind = 0; kind < Por::Kind::kCount; ++kind) {
    // Ties the case numbers in SampleOfKind to the library's kind indices; a kind renumbered on
    // one side only fails here.
    EXPECT_EQ(Por::Util::GetValueTypeIndex(*SampleOfKind(kind)), kind);
  }
  EXPECT_EQ(Por::Util::GetValueTypeIndex(*Nothing()), Por::Kind::kNone);
}

// Nothing but the start-up initialiser fills the table, so a full table here was built
// before main.
TEST(PatternNames, HoldTheTwentyMatchersFromStartUp) {
  const char* const kNames[] = {"AnyValue",
                                "Between",
                                "EqualValue",
                                "Greater",
                                "GreaterEqual",
                                "IncludedInArray",
                                "ValueIncludedInArray",
                                "In",
                                "ValueIn",
                                "Is",
                                "Less",
                                "LessEqual",
                                "Like",
                                "Not",
                                "Or",
                                "Source",
                                "PrimaryKey",
                                "ForeignKey",
                                "DirectRelative",
                                "HasIntersection"};
  const Por::PatternNameTable& table = Por::PatternNames();
  // With equal sizes and each listed name found below, the table can hold no other names.
  ASSERT_EQ(table.size(), std::size(kNames));
  for (const char* name : kNames) {
    // The key is built at run time, so the lookup must match by text and not by the address of a
    // literal.
    const auto found = table.find(Name(std::string(name)));
    ASSERT_NE(found, table.end()) << name;
    EXPECT_NE(found->second, nullptr);
    EXPECT_EQ(found->first.Hash(), Name::Literal(name).Hash()) << name;
    // The stored keys refer to literals and own no text.
    EXPECT_FALSE(found->first.OwnsText()) << name;
  }
  EXPECT_EQ(table.count(Name("like")), 0u);               // names are compared exactly
  EXPECT_STREQ(table.begin()->first.Text(), "AnyValue");  // strcmp order
}

}  // namespace
