// The trait set, the trait queries, the trait walk and the order of trait sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/por/por_errors.h"
#include "config/por/por_test_units.h"
#include "config/por/unit_order.h"
#include "config/por/walkers.h"
#include "support/thrown.h"

namespace {

using namespace por_test;
using Por::Util::CompareTraits;

using Strings = std::vector<std::string>;

// What the trait walk offers, one line per callback: "pair A=2", "left A=1", "right B=0".
class RecordingTraitsWalker final : public Por::Util::UnitTraitsWalker {
 public:
  // Records the left trait alone, since a pair has equal names and values.
  bool ProcessPair(const View::Trait& left, const View::Trait&) override {
    return Record("pair", left);
  }
  bool ProcessLeftOnly(const View::Trait& trait) override { return Record("left", trait); }
  bool ProcessRightOnly(const View::Trait& trait) override { return Record("right", trait); }
  Strings calls;
  std::size_t stop_after = 0;  // 0: never stop

 private:
  bool Record(const char* what, const View::Trait& trait) {
    // The cast to a reference throws std::bad_cast if a trait value is not a dword, so this walker
    // fits only the units built by Traited.
    const auto& number = dynamic_cast<const View::DWordValue&>(trait.GetUnit());
    calls.push_back(std::string(what) + " " + trait.GetName().Text() + "=" +
                    std::to_string(number.GetValue()));
    // The size is at least 1 after the push, so a stop_after of 0 never matches; with 1 the walk
    // ends at the first callback.
    return calls.size() == stop_after;
  }
};

using TraitList = std::vector<std::pair<const char*, std::uint32_t>>;

// A dword 0 with dword traits, added in the order given.
UnitPtr Traited(const TraitList& traits, bool unsorted = false) {
  UnitPtr unit = U32(0);
  // The set has to be exchanged before the loop, because the exchange discards traits already
  // added.
  if (unsorted) unit = Unsorted(std::move(unit));
  for (const auto& [name, value] : traits) {
    unit = WithTrait(std::move(unit), Name::Literal(name), U32(value));
  }
  return unit;
}

// The right side is often a bare U32(0), which turns the walk into a listing of the left traits.
Strings Walk(const View::Unit& left, const View::Unit& right, std::size_t stop_after = 0) {
  RecordingTraitsWalker walker;
  walker.stop_after = stop_after;
  Por::Util::WalkUnitTraits(left, right, walker);
  return walker.calls;
}

TEST(TraitsHolder, KeepsTraitsSortedByNameThenValueWithoutDuplicates) {
  // The second A=2 is dropped and A=1 moves ahead of A=2 by value. Names sort bytewise, so "B"
  // comes before "a".
  const UnitPtr unit = Traited({{"a", 1}, {"B", 1}, {"A", 2}, {"A", 1}, {"A", 2}, {"b", 0}});
  EXPECT_EQ(Walk(*unit, *U32(0)),
            (Strings{"left A=1", "left A=2", "left B=1", "left a=1", "left b=0"}));
}

TEST(TraitsHolder, ForEachNamedOffersOneNameAndStops) {
  const UnitPtr unit = Traited({{"A", 3}, {"A", 1}, {"B", 1}, {"A", 2}});
  struct Collect final : Por::ItemProcessor<const View::Trait> {
    bool Process(const View::Trait& trait) override {
      values.push_back(dynamic_cast<const View::DWordValue&>(trait.GetUnit()).GetValue());
      // Stops after two values although three traits are named A, which shows that a true result
      // is obeyed.
      return values.size() == 2;
    }
    std::vector<std::uint32_t> values;
  } collect;
  unit->GetTraits().ForEachNamed("A", collect);
  // Added as 3, 1, 2 and offered by value, so the first two are 1 and 2.
  EXPECT_EQ(collect.values, (std::vector<std::uint32_t>{1, 2}));
  Collect none;
  unit->GetTraits().ForEachNamed("C", none);
  EXPECT_TRUE(none.values.empty());
}

TEST(TraitsHolder, RemoveDropsEveryTraitOfTheName) {
  // A set that never held a trait must also accept Remove and ForEach.
  Por::TraitsHolder never_used;
  EXPECT_EQ(never_used.Remove("A"), 0u);
  EXPECT_TRUE(TraitNames(never_used).empty());

  UnitPtr unit = Traited({{"A", 1}, {"A", 2}, {"B", 1}});
  EXPECT_EQ(unit->MutableTraits().Remove("C"), 0u);
  // Both A traits go in one call, and the count covers them both.
  EXPECT_EQ(unit->MutableTraits().Remove("A"), 2u);
  EXPECT_EQ(TraitNames(unit->GetTraits()), (Strings{"B"}));
  EXPECT_EQ(unit->MutableTraits().Remove("B"), 1u);
  EXPECT_TRUE(TraitNames(unit->GetTraits()).empty());
}

TEST(TraitsHolder, NullTraitIsAModuleErrorAndChangesNothing) {
  Por::TraitsHolder traits;
  // One trait goes in first, so the check after the failed Add can tell an unchanged set from an
  // emptied one.
  traits.Add(std::make_unique<TestTrait>("A", U32(1)));
  try {
    traits.Add(nullptr);
    // Reached only if Add accepts the null; without it the test would pass when nothing is thrown.
    FAIL() << "no error";
  } catch (const Por::ModuleError& error) {
    EXPECT_EQ(error.Code(), 0xFA000Bu);
    EXPECT_EQ(error.Message(), u"POR: Null units are forbidden.");
    EXPECT_STREQ(error.Names(), "TraceLevel,$module");
    EXPECT_EQ(error.FindNumber("TraceLevel"), 1);
    EXPECT_STREQ(error.Function(), "Add");
    EXPECT_STREQ(error.File(), "enterprise/common/por/traits_holder");
  }
  EXPECT_EQ(TraitNames(traits), (Strings{"A"}));
  Por::TraitsHolder empty;
  // On an empty set there is nothing to compare with, so the null has to be refused without
  // relying on a comparison.
  EXPECT_EQ(test_support::Thrown([&] { empty.Add(nullptr); }).Code(), 0xFA000Bu);
}

// A value whose comparison throws: the error passes out of Add and the set stays as it was.
TEST(TraitsHolder, AnErrorWhileComparingLeavesTheSetUnchanged) {
  // Accept works normally and the error comes only when the text is read, that is, in the middle
  // of comparing two strings.
  class Throwing final : public TestUnit, public View::StringValue {
   public:
    const Common::String& GetValue() const override {
      throw Common::Error(0x1234, Common::ErrorSite{});
    }

   private:
    void AcceptValue(View::UnitReader& reader) const override {
      reader.Visit(static_cast<const View::StringValue&>(*this));
    }
  };
  Por::TraitsHolder traits;
  traits.Add(std::make_unique<TestTrait>("A", Str(u"x")));
  EXPECT_EQ(test_support::Thrown([&] {
              // The name equals that of the stored trait on purpose: only a tie on names makes Add
              // compare the values and call the throwing GetValue.
              traits.Add(std::make_unique<TestTrait>("A", std::make_unique<Throwing>()));
            }).Code(),
            0x1234u);
  EXPECT_EQ(TraitNames(traits), (Strings{"A"}));
}

TEST(TraitQueries, AskTheTraitsOfAUnit) {
  const UnitPtr plain = U32(1);
  // The value "db" carries a trait X of its own, while the units it is compared with below have
  // none.
  const UnitPtr flagged = WithTrait(U32(1), "Source", WithTrait(Str(u"db"), "X", Nil()));
  EXPECT_FALSE(Por::Util::HasAnyTrait(*plain));
  EXPECT_TRUE(Por::Util::HasAnyTrait(*flagged));
  EXPECT_TRUE(Por::Util::HasTrait(*flagged, "Source"));
  EXPECT_FALSE(Por::Util::HasTrait(*flagged, "source"));
  // Only the values count, not the traits of the value units.
  EXPECT_TRUE(Por::Util::HasTraitWithValue(*flagged, "Source", *Str(u"db")));
  // The name matches and the value does not, so finding the trait by name is not enough.
  EXPECT_FALSE(Por::Util::HasTraitWithValue(*flagged, "Source", *Str(u"other")));

  // An array and a composite with the same trait: IsSearchableArray needs both the kind and the
  // trait, and each of the false results below lacks one of them.
  const UnitPtr searchable = WithTrait(Arr(), "Searchable", Nil());
  const UnitPtr searchable_composite = WithTrait(Comp(), "Searchable", Nil());
  EXPECT_TRUE(Por::Util::IsSearchableArray(*searchable));
  EXPECT_FALSE(Por::Util::IsSearchableArray(*Arr()));
  EXPECT_FALSE(Por::Util::IsSearchableArray(*searchable_composite));
  EXPECT_TRUE(Por::Util::IsComposite(*searchable_composite));
  EXPECT_FALSE(Por::Util::IsComposite(*searchable));
  EXPECT_TRUE(Por::Util::SameKind(*U32(1), *U32(2)));
  // Same number and same width, but signed and unsigned dwords are different kinds.
  EXPECT_FALSE(Por::Util::SameKind(*U32(1), *I32(1)));
}

TEST(UnitOrder, TheSameUnitNeedsNoVisit) {
  const UnitPtr unit = Traited({{"A", 1}});
  EXPECT_TRUE(Por::Util::UnitsEqual(*unit, *unit));
  EXPECT_EQ(Por::Util::CompareUnits(*unit, *unit), 0);
  EXPECT_FALSE(Por::Util::UnitLess(*unit, *unit));
  // Accept was never called, so all three functions recognise the same object by its address
  // before reading it.
  EXPECT_EQ(unit->accepts, 0);
}

TEST(UnitOrder, ValuesFirstThenTraits) {
  // A dword 0 with one trait, so against U32(0) the values tie and the traits decide.
  const UnitPtr one_z = Traited({{"Z", 9}});
  EXPECT_EQ(Por::Util::CompareUnits(*U32(0), *one_z), -1);  // traits: none before some
  EXPECT_EQ(Por::Util::CompareUnits(*U32(1), *one_z), 1);   // the values decide first
  EXPECT_FALSE(Por::Util::UnitsEqual(*U32(0), *one_z));
  EXPECT_TRUE(Por::Util::UnitsEqual(*Traited({{"Z", 9}}), *one_z));
  EXPECT_TRUE(Por::Util::UnitLess(*U32(0), *one_z));
}

TEST(TraitWalk, PairsEqualValuesAndOffersTheRestOnce) {
  // A=1 has no equal on the right and is offered alone; A=2 is found on both sides and makes a
  // pair. Equal names with different values do not pair.
  EXPECT_EQ(Walk(*Traited({{"A", 1}, {"A", 2}}), *Traited({{"A", 2}})),
            (Strings{"left A=1", "pair A=2"}));
  // Right-only traits come after everything from the left: A=1 follows the pair A=2 although it
  // sorts before it.
  EXPECT_EQ(Walk(*Traited({{"A", 2}}), *Traited({{"A", 1}, {"A", 2}, {"B", 0}})),
            (Strings{"pair A=2", "right A=1", "right B=0"}));
  EXPECT_EQ(Walk(*U32(0), *U32(0)), Strings{});
}

TEST(TraitWalk, ACallbackThatReturnsTrueStopsTheWalk) {
  const UnitPtr left = Traited({{"A", 1}, {"B", 1}});
  const UnitPtr right = Traited({{"C", 1}});
  EXPECT_EQ(Walk(*left, *right, 1), (Strings{"left A=1"}));
  // Here the third callback is also the last, so the stop falls in the right-only part and nothing
  // is lost.
  EXPECT_EQ(Walk(*left, *right, 3), (Strings{"left A=1", "left B=1", "right C=1"}));
}

struct TraitsCase {
  const char* name;
  TraitList left;
  TraitList right;
  // The exact result of CompareTraits(left, right); the swapped call must give its negative.
  int order;
  // Applies to both sides, so the comparison cannot rely on a sorted set.
  bool unsorted = false;
};

class TraitsOrder : public testing::TestWithParam<TraitsCase> {};

TEST_P(TraitsOrder, Compares) {
  const TraitsCase& c = GetParam();
  const UnitPtr left = Traited(c.left, c.unsorted);
  const UnitPtr right = Traited(c.right, c.unsorted);
  EXPECT_EQ(CompareTraits(*left, *right), c.order);
  EXPECT_EQ(CompareTraits(*right, *left), -c.order);
}

// Traits with equal name and value cancel out, and the first unmatched trait of each side decides,
// by name and then by value. In FirstUnmatchedDecides A=1 pairs, then B stands against C, giving
// -1 whatever their values. A side with nothing left sorts first, so one extra trait gives 1. In
// the first unsorted case the left values of A are 3 and 1; the lesser, 1, is compared with 2 and
// gives -1. In the second the first name met on the left is B, which sorts after A, so the result
// is 1.
INSTANTIATE_TEST_SUITE_P(
    Por, TraitsOrder,
    testing::Values(TraitsCase{"NoTraits", {}, {}, 0},
                    TraitsCase{"OneExtraTraitSortsAfter", {{"A", 1}}, {}, 1},
                    TraitsCase{"OnlyLeftAOnlyRightB", {{"A", 1}}, {{"B", 1}}, -1},
                    TraitsCase{"SameNameByValue", {{"A", 1}}, {{"A", 2}}, -1},
                    TraitsCase{"AllPaired", {{"A", 1}, {"B", 2}}, {{"B", 2}, {"A", 1}}, 0},
                    TraitsCase{
                        "FirstUnmatchedDecides", {{"A", 1}, {"B", 5}}, {{"A", 1}, {"C", 0}}, -1},
                    TraitsCase{"ExtraValueOfOneName", {{"A", 1}, {"A", 2}}, {{"A", 1}}, 1},
                    // Not sorted: the least value among the first unmatched name decides.
                    TraitsCase{"UnsortedLeastValueOfTheFirstName",
                               {{"A", 3}, {"A", 1}, {"B", 0}},
                               {{"A", 2}},
                               -1,
                               true},
                    TraitsCase{"UnsortedFirstNameMet", {{"B", 0}, {"A", 1}}, {{"A", 0}}, 1, true}),
    [](const testing::TestParamInfo<TraitsCase>& info) { return std::string(info.param.name); });

// Trait values are whole units: their own traits order them too.
TEST(TraitsOrder, ValuesCompareAsUnits) {
  // Both A values are the dword 1, but the left one has a trait Z of its own. The inner units
  // therefore differ, the A traits do not pair, and the unit with more traits sorts later.
  const UnitPtr left = WithTrait(U32(0), "A", WithTrait(U32(1), "Z", Nil()));
  const UnitPtr right = WithTrait(U32(0), "A", U32(1));
  EXPECT_EQ(CompareTraits(*left, *right), 1);
  EXPECT_EQ(CompareTraits(*right, *left), -1);
}

}  // namespace
