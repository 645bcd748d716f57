// Array and composite equality and order, and the array and composite walks.
#include "config/por/walkers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/por/por_test_units.h"
#include "config/por/unit_order.h"
#include "config/por/value_compare.h"
#include "config/por/value_pair_case.h"

namespace {

using namespace por_test;
using Strings = std::vector<std::string>;

// Arrays compare their counts first, so [9] sorts before [1, 2], and elements are compared as
// whole units, so a trait on one makes it greater. Composites look at the names found on one side
// only before any shared pair: in OneSidedNamesBeforeThePairs the pair a would give 1 (1 > 0), but
// x sorts before y, so the result is -1. Property order has no effect on equality.
INSTANTIATE_TEST_SUITE_P(
    Trees, ValuePairs,
    testing::Values(
        ValuePairCase{"EmptyArrays", [] { return Arr(); }, [] { return Arr(); }, true, 0},
        ValuePairCase{"ShorterArrayFirst", [] { return Arr(U32(9)); },
                      [] { return Arr(U32(1), U32(2)); }, false, -1},
        ValuePairCase{"FirstDifferingElement", [] { return Arr(U32(1), U32(2)); },
                      [] { return Arr(U32(1), U32(3)); }, false, -1},
        ValuePairCase{"PrefixArray", [] { return Arr(U32(1), U32(2)); },
                      [] { return Arr(U32(1), U32(2), U32(3)); }, false, -1},
        ValuePairCase{"ElementTraitsCount", [] { return Arr(WithTrait(U32(1), "A", Nil())); },
                      [] { return Arr(U32(1)); }, false, 1},
        ValuePairCase{"NestedArrays", [] { return Arr(Arr(U32(1)), Str(u"x")); },
                      [] { return Arr(Arr(U32(1)), Str(u"x")); }, true, 0},
        ValuePairCase{"EmptyComposites", [] { return Comp(); }, [] { return Comp(); }, true, 0},
        ValuePairCase{"PropertyOrderDoesNotMatter",
                      [] { return Comp(Prop("a", U32(1)), Prop("b", U32(2))); },
                      [] { return Comp(Prop("b", U32(2)), Prop("a", U32(1))); }, true, 0},
        ValuePairCase{"ExtraPropertySortsAfter", [] { return Comp(Prop("a", U32(1))); },
                      [] { return Comp(Prop("a", U32(1)), Prop("b", U32(2))); }, false, -1},
        ValuePairCase{"OneSidedNamesDecide",
                      [] { return Comp(Prop("a", U32(1)), Prop("z", U32(5))); },
                      [] { return Comp(Prop("a", U32(0)), Prop("y", U32(5))); }, false, 1},
        ValuePairCase{"OneSidedNamesBeforeThePairs",
                      [] { return Comp(Prop("a", U32(1)), Prop("x", U32(5))); },
                      [] { return Comp(Prop("a", U32(0)), Prop("y", U32(5))); }, false, -1},
        ValuePairCase{"PairValues", [] { return Comp(Prop("a", U32(2))); },
                      [] { return Comp(Prop("a", U32(1))); }, false, 1},
        ValuePairCase{"FirstDifferingPairInTheLeftsOrder",
                      [] { return Comp(Prop("a", U32(1)), Prop("b", U32(5))); },
                      [] { return Comp(Prop("a", U32(1)), Prop("b", U32(4))); }, false, 1},
        // A one-sided property with the empty name is not recorded: unequal, yet order 0.
        ValuePairCase{"EmptyNamedPropertyAgainstNone", [] { return Comp(Prop("", U32(1))); },
                      [] { return Comp(); }, false, 0},
        ValuePairCase{"EmptyNamedPairs", [] { return Comp(Prop("", U32(1))); },
                      [] { return Comp(Prop("", U32(1))); }, true, 0}),
    ValuePairName);

// The first differing pair in the left composite's order decides, so the order of two
// composites whose pairs differ both ways depends on which is on the left.
TEST(CompositeOrder, TheLeftsOrderPicksTheDecidingPair) {
  // The two composites share their names but list them in opposite orders, and each is greater in
  // the name it lists first. Both comparisons therefore give 1. In the ValuePairs table this pair
  // would need antisymmetric set to false.
  const UnitPtr left = Comp(Prop("b", U32(5)), Prop("a", U32(0)));
  const UnitPtr right = Comp(Prop("a", U32(1)), Prop("b", U32(4)));
  EXPECT_EQ(Por::Util::CompareValues(*left, *right), 1);  // b decides: 5 > 4
  EXPECT_EQ(Por::Util::CompareValues(*right, *left), 1);  // a decides: 1 > 0
}

// Turns each callback into a line of text, so a test can check which callbacks came, in which
// order and with which elements.
class RecordingArrayWalker final : public Por::Util::ArrayElementsWalker {
 public:
  bool ProcessPair(const View::Unit& left, const View::Unit& right) override {
    return Record("pair " + Number(left) + "/" + Number(right));
  }
  bool ProcessLeftOnly(const View::Unit& unit) override { return Record("left " + Number(unit)); }
  bool ProcessRightOnly(const View::Unit& unit) override { return Record("right " + Number(unit)); }
  Strings calls;
  // Zero means no stop: the count is at least 1 by the time it is compared, so it can't match.
  std::size_t stop_after = 0;

 private:
  static std::string Number(const View::Unit& unit) {
    // The cast to a reference throws for a unit that is not a DWord, so arrays walked with this
    // recorder must hold U32 elements.
    return std::to_string(dynamic_cast<const View::DWordValue&>(unit).GetValue());
  }
  bool Record(std::string call) {
    calls.push_back(std::move(call));
    // Returning true ends the walk. The call is recorded first, so stop_after = 2 leaves exactly
    // two entries.
    return calls.size() == stop_after;
  }
};

Strings WalkArrays(const View::Unit& left, const View::Unit& right, std::size_t stop_after = 0) {
  RecordingArrayWalker walker;
  walker.stop_after = stop_after;
  // The walk takes arrays, not units; the casts throw if a test passes a unit of another kind.
  Por::Util::WalkArrayElements(dynamic_cast<const View::ArrayValue&>(left),
                               dynamic_cast<const View::ArrayValue&>(right), walker);
  return walker.calls;
}

TEST(ArrayWalk, PairsByIndexThenTheLongerTail) {
  // Index 0 exists on both sides and makes the one pair; indexes 1 and 2 exist on the left alone.
  EXPECT_EQ(WalkArrays(*Arr(U32(1), U32(2), U32(3)), *Arr(U32(4))),
            (Strings{"pair 1/4", "left 2", "left 3"}));
  EXPECT_EQ(WalkArrays(*Arr(U32(1)), *Arr(U32(4), U32(5))), (Strings{"pair 1/4", "right 5"}));
  EXPECT_EQ(WalkArrays(*Arr(), *Arr()), Strings{});
  // The walk must heed a stop in the tail as well as among the pairs, which the next check covers.
  EXPECT_EQ(WalkArrays(*Arr(U32(1), U32(2), U32(3)), *Arr(U32(4)), 2),
            (Strings{"pair 1/4", "left 2"}));
  EXPECT_EQ(WalkArrays(*Arr(U32(1), U32(2)), *Arr(U32(4), U32(5)), 1), (Strings{"pair 1/4"}));
}

// An array that offers nothing at an index it counts ends the walk there.
TEST(ArrayWalk, AnArrayThatOffersNothingEndsTheWalk) {
  // Claims a size of 3 but hands over an element for index 0 only, so the size and the elements
  // disagree.
  class Holey final : public TestUnit, public View::ArrayValue {
   public:
    std::uint64_t GetSize() const override { return 3; }
    void GetAt(std::uint64_t index,
               Por::ItemProcessor<const View::Unit>& processor) const override {
      // For other indexes the processor is not called at all, which is how a caller learns that
      // there is no element.
      if (index == 0) processor.Process(first_);
    }
    void ForEach(Por::ItemProcessor<const View::Unit>& processor) const override {
      processor.Process(first_);
    }

   private:
    void AcceptValue(View::UnitReader& reader) const override {
      // The cast picks the Visit overload for arrays, so a reader sees this unit as an array.
      reader.Visit(static_cast<const View::ArrayValue&>(*this));
    }
    ScalarUnit<std::uint32_t> first_{1};
  };
  const Holey holey;
  // The walk ends at index 1, where the left side offers nothing. The elements 2 and 3 on the
  // right are not reported as right-only either.
  EXPECT_EQ(WalkArrays(holey, *Arr(U32(1), U32(2), U32(3))), (Strings{"pair 1/1"}));
}

// Works like the array recorder but notes names instead of values. A pair is recorded by its left
// name, which is enough because pairs are matched by name.
class RecordingCompositeWalker final : public Por::Util::CompositePropertyWalker {
 public:
  bool ProcessPair(const View::Property& left, const View::Property&) override {
    return Record(std::string("pair ") + left.GetName().Text());
  }
  bool ProcessLeftOnly(const View::Property& property) override {
    return Record(std::string("left ") + property.GetName().Text());
  }
  bool ProcessRightOnly(const View::Property& property) override {
    return Record(std::string("right ") + property.GetName().Text());
  }
  Strings calls;
  std::size_t stop_after = 0;

 private:
  bool Record(std::string call) {
    calls.push_back(std::move(call));
    return calls.size() == stop_after;
  }
};

TEST(CompositeWalk, LeftOrderThenTheRightOnlyProperties) {
  // Both sides are deliberately unsorted and share only a, at different positions, so a walk by
  // index or in sorted order would give another list.
  const UnitPtr left = Comp(Prop("c", Nil()), Prop("a", Nil()), Prop("x", Nil()));
  const UnitPtr right = Comp(Prop("z", Nil()), Prop("a", Nil()), Prop("b", Nil()));
  const auto& l = dynamic_cast<const View::CompositeValue&>(*left);
  const auto& r = dynamic_cast<const View::CompositeValue&>(*right);
  RecordingCompositeWalker walker;
  Por::Util::WalkCompositeProperties(l, r, walker);
  // Pairs and left-only properties come mixed, in the left's order. The right-only ones follow in
  // the right's own order, z before b, and a is not reported a second time.
  EXPECT_EQ(walker.calls, (Strings{"left c", "pair a", "left x", "right z", "right b"}));
  // A new recorder is needed because calls pile up in the old one and stop_after counts them from
  // the start.
  RecordingCompositeWalker stopping;
  stopping.stop_after = 2;
  Por::Util::WalkCompositeProperties(l, r, stopping);
  EXPECT_EQ(stopping.calls, (Strings{"left c", "pair a"}));
}

}  // namespace
