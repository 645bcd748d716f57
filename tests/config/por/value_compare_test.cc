// Value equality and order: the kind matrix, the rule of each kind, the symmetry of both
// operations, and units that visit nothing.
#include "config/por/value_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "config/por/por_kinds.h"
#include "config/por/por_test_units.h"
#include "config/por/unit_order.h"
#include "config/por/value_pair_case.h"
#include "config/por/walkers.h"

namespace {

using namespace por_test;
using Por::Util::CompareValues;
using Por::Util::ValuesEqual;

// Walks the full square of kinds, so each unequal pair is met in both orders and a rule that holds
// from one side only would fail.
TEST(ValueCompare, OffTheDiagonalTheKindIndexDecides) {
  for (int left = 0; left < Por::Kind::kCount; ++left) {
    for (int right = 0; right < Por::Kind::kCount; ++right) {
      // Equal numbers on both sides: only the kinds can tell the units apart.
      const UnitPtr a = SampleOfKind(left, 5);
      const UnitPtr b = SampleOfKind(right, 5);
      // Names the pair in a failure message, which would otherwise show just the line inside the
      // two loops.
      SCOPED_TRACE(Por::Util::KindName(left) + " against " + Por::Util::KindName(right));
      if (left == right) {
        // The two units are built separately even when the kinds match, so equality here can't
        // come from object identity.
        EXPECT_TRUE(ValuesEqual(*a, *b));
        EXPECT_EQ(CompareValues(*a, *b), 0);
      } else {
        EXPECT_FALSE(ValuesEqual(*a, *b));
        // The result must be exactly 1 or -1, not just carry the right sign: kind 3 against kind 5
        // gives -1, whatever the distance.
        EXPECT_EQ(CompareValues(*a, *b), left > right ? 1 : -1);
      }
    }
  }
}

TEST(ValueCompare, OnTheDiagonalTheValuesDecide) {
  for (int kind = 0; kind < Por::Kind::kCount; ++kind) {
    if (kind == Por::Kind::kNil) continue;  // one nil value only
    SCOPED_TRACE(Por::Util::KindName(kind));
    // A Boolean has just two values, and 2 and 3 both convert to true, so this kind takes 0 and 1
    // to get two units that differ.
    const UnitPtr smaller = SampleOfKind(kind, kind == Por::Kind::kBoolean ? 0 : 2);
    const UnitPtr greater = SampleOfKind(kind, kind == Por::Kind::kBoolean ? 1 : 3);
    EXPECT_FALSE(ValuesEqual(*smaller, *greater));
    EXPECT_EQ(CompareValues(*smaller, *greater), -1);
    EXPECT_EQ(CompareValues(*greater, *smaller), 1);
  }
}

// This body also runs the rows that other tests add to ValuePairs, so a change here affects the
// array and composite tables too.
TEST_P(ValuePairs, EqualityAndOrder) {
  const ValuePairCase& c = GetParam();
  const UnitPtr left = c.left();
  const UnitPtr right = c.right();
  EXPECT_EQ(ValuesEqual(*left, *right), c.equal);
  EXPECT_EQ(CompareValues(*left, *right), c.order);
  // Equality is checked from both sides in every row, even in the NaN rows, which are exempt from
  // the swapped order check alone.
  EXPECT_EQ(ValuesEqual(*right, *left), c.equal);
  if (c.antisymmetric) {
    EXPECT_EQ(CompareValues(*right, *left), -c.order);
  }
}

// Sets just the first and last byte of Data4. The six between keep what a default Guid holds, so
// the GuidsEqual row needs those to be the same in any two default Guids.
Common::Guid GuidOf(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                    std::uint8_t data4_0 = 0, std::uint8_t data4_7 = 0) {
  Common::Guid guid;
  guid.Data1 = data1;
  guid.Data2 = data2;
  guid.Data3 = data3;
  guid.Data4[0] = data4_0;
  guid.Data4[7] = data4_7;
  return guid;
}

// A NaN is unequal to every number including itself, and both < and > are false for it, so a
// comparison that tests "equal" and "less" first falls through to "greater".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Many rows are chosen so that a plausible wrong rule gives the opposite answer. 0x80000000 would
// be negative if read as signed, and so would the code unit 0xFF21 against "A" (0x41). "B" (0x42)
// sorts before "a" (0x61), which folding the case would reverse. In GuidData2BeforeData4, 1 < 2 in
// Data2 must win although Data4 starts with 0xFF against 0x00.
INSTANTIATE_TEST_SUITE_P(
    Scalars, ValuePairs,
    testing::Values(
        ValuePairCase{"SDWordAgainstSQWord", [] { return I32(5); }, [] { return I64(5); }, false,
                      -1},
        ValuePairCase{"SQWordAgainstSDWord", [] { return I64(5); }, [] { return I32(5); }, false,
                      1},
        ValuePairCase{"BooleanBeforeByteWhateverTheValues", [] { return Bool(true); },
                      [] { return U8(0); }, false, -1},
        ValuePairCase{"NilAgainstNil", [] { return Nil(); }, [] { return Nil(); }, true, 0},
        ValuePairCase{"NilBeforeString", [] { return Nil(); }, [] { return Str(u""); }, false, -1},
        ValuePairCase{"CompositeAfterNil", [] { return Comp(); }, [] { return Nil(); }, false, 1},
        ValuePairCase{"FalseBeforeTrue", [] { return Bool(false); }, [] { return Bool(true); },
                      false, -1},
        // A NaN is greater from both sides.
        ValuePairCase{"NaNAgainstOne", [] { return Dbl(kNaN); }, [] { return Dbl(1.0); }, false, 1,
                      false},
        ValuePairCase{"OneAgainstNaN", [] { return Dbl(1.0); }, [] { return Dbl(kNaN); }, false, 1,
                      false},
        ValuePairCase{"NaNAgainstNaN", [] { return Dbl(kNaN); }, [] { return Dbl(kNaN); }, false, 1,
                      false},
        ValuePairCase{"PlusZeroEqualsMinusZero", [] { return Dbl(0.0); }, [] { return Dbl(-0.0); },
                      true, 0},
        ValuePairCase{"SignedByte", [] { return I8(-1); }, [] { return I8(1); }, false, -1},
        ValuePairCase{"UnsignedByte", [] { return U8(255); }, [] { return U8(1); }, false, 1},
        ValuePairCase{"UnsignedWord", [] { return U16(0xFFFF); }, [] { return U16(1); }, false, 1},
        ValuePairCase{"SignedWord", [] { return I16(-32768); }, [] { return I16(1); }, false, -1},
        ValuePairCase{"UnsignedDWord", [] { return U32(0x80000000u); }, [] { return U32(1); },
                      false, 1},
        ValuePairCase{"SignedDWord", [] { return I32(-1); }, [] { return I32(0); }, false, -1},
        ValuePairCase{"UnsignedQWord", [] { return U64(~0ull); }, [] { return U64(1); }, false, 1},
        ValuePairCase{"SignedQWord", [] { return I64(-1); }, [] { return I64(1); }, false, -1},
        ValuePairCase{"StringNoCaseFolding", [] { return Str(u"B"); }, [] { return Str(u"a"); },
                      false, -1},
        ValuePairCase{"StringPrefixFirst", [] { return Str(u"ab"); }, [] { return Str(u"abc"); },
                      false, -1},
        ValuePairCase{"StringUnsignedCodeUnits", [] { return Str(u"\uFF21"); },
                      [] { return Str(u"A"); }, false, 1},
        ValuePairCase{"StringsEqual", [] { return Str(u"same"); }, [] { return Str(u"same"); },
                      true, 0},
        ValuePairCase{"BlobPrefixFirst", [] { return Blob({0x01}); },
                      [] {
                        // The common byte is equal, so the length decides: one byte before two.
                        return Blob({0x01, 0x00});
                      },
                      false, -1},
        ValuePairCase{"BlobUnsignedBytes", [] { return Blob({0x80}); },
                      [] {
                        // The first byte decides, 128 against 127, although the left blob is
                        // shorter. Read as signed, 0x80 would be -128 and the order would flip.
                        // Arrays differ from blobs here: they compare their counts first.
                        return Blob({0x7F, 0xFF});
                      },
                      false, 1},
        ValuePairCase{"EmptyBlobs", [] { return Blob({}); }, [] { return Blob({}); }, true, 0},
        // Stored bytes 00 01 00 00 against 01 00 00 00: the number decides, not the bytes.
        ValuePairCase{"GuidByData1AsNumber", [] { return GuidUnit(GuidOf(256, 0, 0)); },
                      [] { return GuidUnit(GuidOf(1, 0, 0)); }, false, 1},
        ValuePairCase{"GuidData2BeforeData4", [] { return GuidUnit(GuidOf(1, 1, 0, 0xFF)); },
                      [] { return GuidUnit(GuidOf(1, 2, 0, 0x00)); }, false, -1},
        ValuePairCase{"GuidData3BeforeData4", [] { return GuidUnit(GuidOf(1, 1, 9, 0)); },
                      [] { return GuidUnit(GuidOf(1, 1, 3, 0xFF)); }, false, 1},
        ValuePairCase{"GuidFirstDifferingData4Byte",
                      [] { return GuidUnit(GuidOf(1, 1, 1, 1, 0xFF)); },
                      [] { return GuidUnit(GuidOf(1, 1, 1, 2, 0x00)); }, false, -1},
        ValuePairCase{"GuidsEqual", [] { return GuidUnit(GuidOf(7, 8, 9, 1, 2)); },
                      [] { return GuidUnit(GuidOf(7, 8, 9, 1, 2)); }, true, 0},
        ValuePairCase{"ErrorsByCode", [] { return Err(Common::Error(2, Common::ErrorSite{})); },
                      [] { return Err(Common::Error(1, Common::ErrorSite{})); }, false, 1},
        ValuePairCase{"TraitsTakeNoPart", [] { return WithTrait(U32(1), "A", U32(1)); },
                      [] { return U32(1); }, true, 0}),
    ValuePairName);

TEST(ValueCompare, NoShortcutForTheSameUnit) {
  const UnitPtr nan = Dbl(kNaN);
  // Both arguments are the same object, yet the doubles are still compared, and a NaN is unequal
  // to itself.
  EXPECT_FALSE(ValuesEqual(*nan, *nan));
  EXPECT_TRUE(Por::Util::UnitsEqual(*nan, *nan));  // the identity test is the unit's
}

// Over every pair of a varied set of units: equality is symmetric and the order is
// antisymmetric, a double NaN apart, which is greater from both sides.
TEST(ValueCompare, BothOperationsAreSymmetricOverGeneratedPairs) {
  std::vector<UnitPtr> units;
  for (int kind = 0; kind < Por::Kind::kCount; ++kind) {
    // Several numbers per kind also yield equal units in separate objects, such as the five nil
    // units, so the equal case is covered beyond a unit paired with itself.
    for (int number : {0, 1, 2, 3, 200}) units.push_back(SampleOfKind(kind, number));
  }
  // At these limits shortcuts break: subtracting 1 from the smallest signed value overflows, and
  // the largest unsigned value read as signed is -1.
  units.push_back(I64(std::numeric_limits<std::int64_t>::min()));
  units.push_back(U64(std::numeric_limits<std::uint64_t>::max()));
  // Differs from 0.0 in its bits but must compare equal to it.
  units.push_back(Dbl(-0.0));
  units.push_back(Str(u"\uFFFF"));
  units.push_back(Blob({}));
  units.push_back(Arr());
  units.push_back(Arr(U32(1), Str(u"x")));
  // Composites in this set must not differ in both directions among their shared names, since the
  // left one's property order then picks the winner and the swapped comparison need not give the
  // opposite sign. Here b is the only shared name, and a is one-sided.
  units.push_back(Comp(Prop("b", U32(1))));
  units.push_back(Comp(Prop("a", U32(1)), Prop("b", U32(2))));
  units.push_back(WithTrait(U32(3), "A", U32(1)));
  // Kept out of the set because it is greater from both sides: the antisymmetry check would
  // compare 1 with -1 and fail.
  const UnitPtr nan = Dbl(kNaN);
  for (const UnitPtr& a : units) {
    for (const UnitPtr& b : units) {
      const int ab = CompareValues(*a, *b);
      // Asserts stop at the first bad pair; otherwise one broken rule would be reported for a
      // large part of all the pairs.
      ASSERT_EQ(ab, -CompareValues(*b, *a));
      ASSERT_TRUE(ab == -1 || ab == 0 || ab == 1);
      ASSERT_EQ(ValuesEqual(*a, *b), ValuesEqual(*b, *a));
      // Holds for this set but is no general law: a one-sided property with the empty name makes
      // two composites unequal at order 0, so such a unit can't be added here.
      ASSERT_EQ(ValuesEqual(*a, *b), ab == 0);
    }
    // Units of other kinds are skipped because their order against a NaN follows from the kind
    // index.
    if (Por::Util::GetValueTypeIndex(*a) == Por::Kind::kDouble) {
      EXPECT_EQ(CompareValues(*a, *nan), 1);
      EXPECT_EQ(CompareValues(*nan, *a), 1);
    }
  }
}

// A unit that visits nothing is never equal and sorts after every kind, from either side.
TEST(ValueCompare, AUnitThatVisitsNothingSortsLast) {
  // Two separate objects are needed, as the checks below tell "same object" apart from "equally
  // empty".
  const UnitPtr nothing = Nothing();
  const UnitPtr other_nothing = Nothing();
  for (int kind = 0; kind < Por::Kind::kCount; ++kind) {
    const UnitPtr unit = SampleOfKind(kind);
    EXPECT_FALSE(ValuesEqual(*nothing, *unit));
    EXPECT_FALSE(ValuesEqual(*unit, *nothing));
    EXPECT_EQ(CompareValues(*nothing, *unit), 1) << kind;
    EXPECT_EQ(CompareValues(*unit, *nothing), -1) << kind;
  }
  EXPECT_FALSE(ValuesEqual(*nothing, *other_nothing));
  // With nothing to compare on either side, the left unit counts as the greater one.
  EXPECT_EQ(CompareValues(*nothing, *other_nothing), 1);
  EXPECT_FALSE(ValuesEqual(*nothing, *nothing));
  // Having no kind counts as the same kind, although the values are not equal.
  EXPECT_TRUE(Por::Util::SameKind(*nothing, *other_nothing));
  EXPECT_TRUE(Por::Util::UnitsEqual(*nothing, *nothing));  // the same object
  // The unit-level functions test identity first, so this gives 0 where comparing the values would
  // give 1.
  EXPECT_EQ(Por::Util::CompareUnits(*nothing, *nothing), 0);
}

TEST(TraitsEquality, IncludedAndEqual) {
  const UnitPtr bare = U32(1);
  const UnitPtr a1 = WithTrait(U32(1), "A", U32(1));
  // Wrapping a unit that already has a trait adds to its set, so this one carries both A and B.
  const UnitPtr a1b2 = WithTrait(WithTrait(U32(1), "A", U32(1)), "B", U32(2));
  const UnitPtr a1_traited = WithTrait(U32(1), "A", WithTrait(U32(1), "X", Nil()));
  // Inclusion runs from left to right: each trait of the first unit must be in the second with an
  // equal value. A unit without traits is therefore included in any other.
  EXPECT_TRUE(Por::Util::TraitsIncluded(*bare, *a1b2));
  EXPECT_TRUE(Por::Util::TraitsIncluded(*a1, *a1b2));
  // B is missing on the right, so inclusion fails in this direction, and TraitsEqual fails with
  // it.
  EXPECT_FALSE(Por::Util::TraitsIncluded(*a1b2, *a1));
  EXPECT_FALSE(Por::Util::TraitsEqual(*a1, *a1b2));
  // The units' own values, 1 and 7, take no part; both trait sets are empty.
  EXPECT_TRUE(Por::Util::TraitsEqual(*bare, *U32(7)));
  // Trait values are compared as whole units, their own traits too.
  EXPECT_FALSE(Por::Util::TraitsEqual(*a1, *a1_traited));
}

}  // namespace
