// The three parallel walks, the array and composite equality and order built on them, and
// the kind index of a unit.
#include "config/por/walkers.h"

#include <algorithm>
#include <cstring>

#include "config/por/por_visitors.h"
#include "config/por/unit_order.h"

namespace Por::Util {
namespace {

// ---- traits -----------------------------------------------------------------------

class RightTraitResolver final : public ItemProcessor<const View::Trait> {
 public:
  RightTraitResolver(const View::Trait& left, UnitTraitsWalker& walker)
      : left_(left), walker_(walker) {}
  bool Process(const View::Trait& right) override {
    // Returning false moves on to the next trait of this name, since a name may occur with several
    // values and only an equal one is a partner.
    if (!UnitsEqual(left_.GetUnit(), right.GetUnit())) return false;
    // The outcome has three states: -1 for no partner, 0 for a pair after which the walk goes on,
    // 1 for a pair at which the walker asked to stop.
    outcome = walker_.ProcessPair(left_, right) ? 1 : 0;
    return true;
  }
  int outcome = -1;  // no partner found yet

 private:
  const View::Trait& left_;
  UnitTraitsWalker& walker_;
};

class LeftTraitsProcessor final : public ItemProcessor<const View::Trait> {
 public:
  LeftTraitsProcessor(const View::Traits& right, UnitTraitsWalker& walker)
      : right_(right), walker_(walker) {}
  bool Process(const View::Trait& left) override {
    RightTraitResolver resolver(left, walker_);
    // Nothing marks a right trait as used, so two equal left traits would both pair with the same
    // right one. The walk therefore compares sets and does not count repeats.
    right_.ForEachNamed(left.GetName(), resolver);
    stop = resolver.outcome == -1 ? walker_.ProcessLeftOnly(left) : resolver.outcome == 1;
    return stop;
  }
  bool stop = false;

 private:
  const View::Traits& right_;
  UnitTraitsWalker& walker_;
};

class LeftTraitResolver final : public ItemProcessor<const View::Trait> {
 public:
  explicit LeftTraitResolver(const View::Trait& right) : right_(right) {}
  bool Process(const View::Trait& left) override {
    // The right pass only needs to know whether a partner exists. It does not call ProcessPair,
    // which would report the same pair a second time.
    found = UnitsEqual(right_.GetUnit(), left.GetUnit());
    return found;
  }
  bool found = false;

 private:
  const View::Trait& right_;
};

class RightTraitsProcessor final : public ItemProcessor<const View::Trait> {
 public:
  RightTraitsProcessor(const View::Traits& left, UnitTraitsWalker& walker)
      : left_(left), walker_(walker) {}
  bool Process(const View::Trait& right) override {
    LeftTraitResolver resolver(right);
    left_.ForEachNamed(right.GetName(), resolver);
    if (resolver.found) return false;  // paired in the left pass
    stop = walker_.ProcessRightOnly(right);
    return stop;
  }
  bool stop = false;

 private:
  const View::Traits& left_;
  UnitTraitsWalker& walker_;
};

// ---- arrays -------------------------------------------------------------------------

class SecondArrayProcessor final : public ItemProcessor<const View::Unit> {
 public:
  SecondArrayProcessor(const View::Unit& left, ArrayElementsWalker& walker)
      : left_(left), walker_(walker) {}
  bool Process(const View::Unit& right) override {
    stop = walker_.ProcessPair(left_, right);
    // The return value ends the search at this one index; whether the whole walk ends is carried
    // by the stop flag, which FirstArrayProcessor reads.
    return true;
  }
  bool stop = false;

 private:
  const View::Unit& left_;
  ArrayElementsWalker& walker_;
};

class FirstArrayProcessor final : public ItemProcessor<const View::Unit> {
 public:
  FirstArrayProcessor(const View::ArrayValue& right, ArrayElementsWalker& walker)
      : right_(right), walker_(walker) {}
  bool Process(const View::Unit& left) override {
    SecondArrayProcessor second(left, walker_);
    // If the right array offers nothing at this index, the flag in the new processor stays false
    // and the walk goes on without reporting a pair.
    right_.GetAt(index_, second);
    // This counter stays level with the loop index in WalkArrayElements, because that loop ends at
    // the first position where the left array offers nothing.
    ++index_;
    stop = second.stop;
    return stop;
  }
  bool stop = true;

 private:
  const View::ArrayValue& right_;
  ArrayElementsWalker& walker_;
  std::uint64_t index_ = 0;
};

// The tail of the longer array: each element to the walker's one-sided callback.
class OverflowProcessor : public ItemProcessor<const View::Unit> {
 public:
  explicit OverflowProcessor(ArrayElementsWalker& walker) : walker_(walker) {}
  bool stop = false;

 protected:
  ArrayElementsWalker& walker_;
};

class LeftOverflowProcessor final : public OverflowProcessor {
 public:
  using OverflowProcessor::OverflowProcessor;
  bool Process(const View::Unit& element) override {
    stop = walker_.ProcessLeftOnly(element);
    return true;
  }
};

class RightOverflowProcessor final : public OverflowProcessor {
 public:
  using OverflowProcessor::OverflowProcessor;
  bool Process(const View::Unit& element) override {
    stop = walker_.ProcessRightOnly(element);
    return true;
  }
};

void WalkTail(const View::ArrayValue& longer, std::uint64_t from, OverflowProcessor& processor) {
  const std::uint64_t size = longer.GetSize();
  // For sizes 5 and 3 the walk starts at 3 and reports the elements at 3 and 4. A position that
  // offers nothing leaves the flag false and is passed over.
  for (std::uint64_t i = from; i < size; ++i) {
    longer.GetAt(i, processor);
    if (processor.stop) return;
  }
}

// ---- composites -----------------------------------------------------------------------

class PairProcessor final : public ItemProcessor<const View::Property> {
 public:
  PairProcessor(const View::Property& left, CompositePropertyWalker& walker)
      : left_(left), walker_(walker) {}
  bool Process(const View::Property& right) override {
    stop = walker_.ProcessPair(left_, right);
    return true;
  }
  bool stop = false;

 private:
  const View::Property& left_;
  CompositePropertyWalker& walker_;
};

class LeftPropertyProcessor final : public ItemProcessor<const View::Property> {
 public:
  LeftPropertyProcessor(const View::CompositeValue& right, CompositePropertyWalker& walker)
      : right_(right), walker_(walker) {}
  bool Process(const View::Property& left) override {
    PairProcessor pair(left, walker_);
    // FindProperty tells whether the name exists on the right, and if so the pair has already been
    // reported inside the call. Properties are matched by name alone; comparing their values is
    // left to the walker.
    stop = right_.FindProperty(left.GetName(), pair) ? pair.stop : walker_.ProcessLeftOnly(left);
    return stop;
  }
  bool stop = false;

 private:
  const View::CompositeValue& right_;
  CompositePropertyWalker& walker_;
};

class StubProcessor final : public ItemProcessor<const View::Property> {
 public:
  // FindProperty needs a processor, but the right pass uses only its answer, so the property
  // itself is ignored.
  bool Process(const View::Property&) override { return true; }
};

class RightPropertyOverflowProcessor final : public ItemProcessor<const View::Property> {
 public:
  RightPropertyOverflowProcessor(const View::CompositeValue& left, CompositePropertyWalker& walker)
      : left_(left), walker_(walker) {}
  bool Process(const View::Property& right) override {
    StubProcessor stub;
    if (left_.FindProperty(right.GetName(), stub)) return false;  // paired in the left pass
    // No stop flag is kept, unlike in the left pass, because no further pass depends on it.
    return walker_.ProcessRightOnly(right);
  }

 private:
  const View::CompositeValue& left_;
  CompositePropertyWalker& walker_;
};

// ---- checkers ---------------------------------------------------------------------------

class ArrayEqualityChecker final : public ArrayElementsWalker {
 public:
  bool ProcessPair(const View::Unit& left, const View::Unit& right) override {
    // Comparing whole units leads back into ArraysEqual or CompositesEqual for nested values, so
    // the call depth follows the nesting of the data. The flag cannot return to true after a
    // difference, since the walk ends there.
    equal = UnitsEqual(left, right);
    return !equal;
  }
  bool ProcessLeftOnly(const View::Unit&) override { return Differ(); }
  bool ProcessRightOnly(const View::Unit&) override { return Differ(); }
  bool equal = true;

 private:
  bool Differ() {
    equal = false;
    return true;
  }
};

class CompositeEqualityChecker final : public CompositePropertyWalker {
 public:
  bool ProcessPair(const View::Property& left, const View::Property& right) override {
    equal = UnitsEqual(left.GetUnit(), right.GetUnit());
    return !equal;
  }
  bool ProcessLeftOnly(const View::Property&) override { return Differ(); }
  bool ProcessRightOnly(const View::Property&) override { return Differ(); }
  bool equal = true;

 private:
  bool Differ() {
    equal = false;
    return true;
  }
};

class ArrayComparisonWalker final : public ArrayElementsWalker {
 public:
  bool ProcessPair(const View::Unit& left, const View::Unit& right) override {
    result = CompareUnits(left, right);
    return result != 0;
  }
  bool ProcessLeftOnly(const View::Unit&) override {
    // CompareArrays settles unequal sizes before it starts a walk, so the one-sided callbacks
    // matter only if this walker is used without that check.
    result = 1;
    return true;
  }
  bool ProcessRightOnly(const View::Unit&) override {
    result = -1;
    return true;
  }
  int result = 0;
};

// A one-sided property decides before any value: the first such names of the two sides
// are compared; the pairs decide only when neither side has one. A property with the
// empty name counts as not recorded.
class CompositeComparisonWalker final : public CompositePropertyWalker {
 public:
  bool ProcessPair(const View::Property& left, const View::Property& right) override {
    // Once a one-sided name is recorded the pairs can no longer decide, so the costly comparison
    // of their values is skipped.
    if (!left_only_.Empty() || !right_only_.Empty()) return false;
    const int c = CompareUnits(left.GetUnit(), right.GetUnit());
    // The first difference among the pairs is kept. The walk still goes on, because a one-sided
    // property found later outranks it.
    if (result_ == 0) result_ = c;
    return false;
  }
  bool ProcessLeftOnly(const View::Property& property) override {
    if (!left_only_.Empty()) return false;
    left_only_ = property.GetName();
    // During the left pass no right name is recorded yet, so this gives false and the right pass
    // still runs. Stopping here would make WalkCompositeProperties return before the first
    // right-only name is known.
    return !right_only_.Empty();
  }
  bool ProcessRightOnly(const View::Property& property) override {
    if (!right_only_.Empty()) return false;
    right_only_ = property.GetName();
    // With a name from both sides the result is settled and the rest of the right side need not be
    // read.
    return !left_only_.Empty();
  }
  int Result() const {
    if (left_only_.Empty() && right_only_.Empty()) return result_;
    // For left {a, c} and right {a, b} the names compared are c and b, which gives 1 whatever the
    // values of a are. The sign is reduced to -1, 0 or 1 because strcmp promises no particular
    // magnitude.
    const int names = std::strcmp(left_only_.Text(), right_only_.Text());
    return names < 0 ? -1 : names > 0 ? 1 : 0;
  }

 private:
  int result_ = 0;
  Name left_only_;
  Name right_only_;
};

}  // namespace

// The left pass reports pairs and left-only traits, the right pass only what has no partner on the
// left. Left-only traits thus reach the walker before any right-only one, and a stop in the left
// pass means the right side's extras are never reported.
void WalkUnitTraits(const View::Unit& left, const View::Unit& right, UnitTraitsWalker& walker) {
  const View::Traits& left_traits = left.GetTraits();
  const View::Traits& right_traits = right.GetTraits();
  LeftTraitsProcessor left_pass(right_traits, walker);
  left_traits.ForEach(left_pass);
  if (left_pass.stop) return;
  RightTraitsProcessor right_pass(left_traits, walker);
  right_traits.ForEach(right_pass);
}

void WalkArrayElements(const View::ArrayValue& left, const View::ArrayValue& right,
                       ArrayElementsWalker& walker) {
  const std::uint64_t left_size = left.GetSize();
  const std::uint64_t right_size = right.GetSize();
  // Positions below the smaller size are compared in pairs, and only then does the tail of the
  // longer array follow.
  const std::uint64_t common = std::min(left_size, right_size);
  FirstArrayProcessor pairs(right, walker);
  for (std::uint64_t i = 0; i < common; ++i) {
    // An array that offers nothing at an index in range ends the walk.
    pairs.stop = true;
    left.GetAt(i, pairs);
    if (pairs.stop) return;
  }
  if (left_size > right_size) {
    LeftOverflowProcessor tail(walker);
    WalkTail(left, common, tail);
  } else {
    // Equal sizes also come here, and WalkTail then has no position to visit.
    RightOverflowProcessor tail(walker);
    WalkTail(right, common, tail);
  }
}

void WalkCompositeProperties(const View::CompositeValue& left, const View::CompositeValue& right,
                             CompositePropertyWalker& walker) {
  LeftPropertyProcessor left_pass(right, walker);
  left.ForEachProperty(left_pass);
  // A walker that must hear about both sides may not stop during the left pass, as this return
  // skips the right-only properties.
  if (left_pass.stop) return;
  RightPropertyOverflowProcessor right_pass(left, walker);
  right.ForEachProperty(right_pass);
}

bool ArraysEqual(const View::ArrayValue& left, const View::ArrayValue& right) {
  // The checker starts out equal and only a callback can change that, so two empty arrays are
  // equal.
  ArrayEqualityChecker checker;
  WalkArrayElements(left, right, checker);
  return checker.equal;
}

int CompareArrays(const View::ArrayValue& left, const View::ArrayValue& right) {
  const std::uint64_t left_size = left.GetSize();
  const std::uint64_t right_size = right.GetSize();
  // The size decides before any element, so [9] sorts before [1, 1]. This differs from strings,
  // where the first differing code unit decides before the length.
  if (left_size != right_size) return left_size < right_size ? -1 : 1;
  ArrayComparisonWalker walker;
  WalkArrayElements(left, right, walker);
  return walker.result;
}

bool CompositesEqual(const View::CompositeValue& left, const View::CompositeValue& right) {
  CompositeEqualityChecker checker;
  WalkCompositeProperties(left, right, checker);
  return checker.equal;
}

int CompareComposites(const View::CompositeValue& left, const View::CompositeValue& right) {
  CompositeComparisonWalker walker;
  WalkCompositeProperties(left, right, walker);
  // The answer is worked out only after the walk, because a one-sided name can still replace the
  // order found among the pairs.
  return walker.Result();
}

int GetValueTypeIndex(const View::Unit& unit) {
  GetValueTypeIndexVisitor recorder;
  View::Detail::UnitVisitorAdaptor<GetValueTypeIndexVisitor> reader(recorder);
  unit.Accept(reader);
  // A unit that visits nothing leaves the recorder's initial index in place, which is the index
  // that stands for no kind.
  return recorder.index;
}

}  // namespace Por::Util
