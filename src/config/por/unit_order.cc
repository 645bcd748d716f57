// The trait queries, trait-set inclusion and the order of whole units and of trait sets.
#include "config/por/unit_order.h"

#include <cstring>

#include "config/por/por_kinds.h"
#include "config/por/value_compare.h"
#include "config/por/walkers.h"

namespace Por::Util {
namespace {

// Being offered a trait is the whole test: ForEach makes it ask for any trait, ForEachNamed for
// one of a given name.
class HasTraitProcessor final : public ItemProcessor<const View::Trait> {
 public:
  bool Process(const View::Trait&) override {
    found = true;
    return true;
  }
  bool found = false;
};

// Compares values only, so traits attached to the trait's own unit play no part. The walk goes on
// past unequal values because one name may occur with several.
class HasTraitWithValueProcessor final : public ItemProcessor<const View::Trait> {
 public:
  explicit HasTraitWithValueProcessor(const View::Unit& value) : value_(value) {}
  bool Process(const View::Trait& trait) override {
    found = ValuesEqual(trait.GetUnit(), value_);
    return found;
  }
  bool found = false;

 private:
  const View::Unit& value_;
};

// Compares whole units, so the traits on a trait's value count too; UnitsEqual comes back to
// TraitsIncluded for them, one level further down.
class TargetTraitsProcessor final : public ItemProcessor<const View::Trait> {
 public:
  explicit TargetTraitsProcessor(const View::Unit& source_value) : source_value_(source_value) {}
  bool Process(const View::Trait& target) override {
    found = UnitsEqual(source_value_, target.GetUnit());
    return found;
  }
  bool found = false;

 private:
  const View::Unit& source_value_;
};

class SourceTraitsIncludeProcessor final : public ItemProcessor<const View::Trait> {
 public:
  SourceTraitsIncludeProcessor(const View::Traits& target, bool& all_found)
      : target_(target), all_found_(all_found) {}
  bool Process(const View::Trait& source) override {
    TargetTraitsProcessor match(source.GetUnit());
    target_.ForEachNamed(source.GetName(), match);
    // Writes the caller's flag for each source trait and stops at the first one missing, so the
    // last value written is the answer for the whole set.
    all_found_ = match.found;
    return !all_found_;
  }

 private:
  const View::Traits& target_;
  bool& all_found_;
};

// Pairs compare by value until a one-sided trait is seen; the first one-sided trait of each
// side (the least by value among those of its first name) becomes that side's candidate,
// and the walk stops once both sides have met a second name.
class TraitsComparisonWalker final : public UnitTraitsWalker {
 public:
  bool ProcessPair(const View::Trait& left, const View::Trait& right) override {
    // Once either side has a candidate, later pairs cannot change the result, but the walk must go
    // on until the candidates are settled.
    if (left_candidate_ != nullptr || right_candidate_ != nullptr) return false;
    pair_result_ = CompareUnits(left.GetUnit(), right.GetUnit());
    // A differing pair ends the walk before there is any candidate, so Result falls through to
    // pair_result_.
    return pair_result_ != 0;
  }
  bool ProcessLeftOnly(const View::Trait& trait) override {
    if (left_settled_) return right_settled_;
    Offer(trait, left_candidate_, left_settled_);
    return left_settled_ && right_settled_;
  }
  bool ProcessRightOnly(const View::Trait& trait) override {
    if (!right_settled_) Offer(trait, right_candidate_, right_settled_);
    return left_settled_ && right_settled_;
  }
  int Result() const;

 private:
  // Left-only traits A=5, A=2, B=1 make A=5 the candidate, replace it with A=2, and settle at B
  // without looking at its value. This needs a walk that brings the traits of one name together.
  static void Offer(const View::Trait& trait, const View::Trait*& candidate, bool& settled) {
    if (candidate == nullptr) {
      candidate = &trait;
    } else if (CompareNames(trait.GetName(), candidate->GetName()) != 0) {
      settled = true;
    } else if (UnitLess(trait.GetUnit(), candidate->GetUnit())) {
      candidate = &trait;
    }
  }

  int pair_result_ = 0;
  bool left_settled_ = false;
  bool right_settled_ = false;
  const View::Trait* left_candidate_ = nullptr;
  const View::Trait* right_candidate_ = nullptr;
};

// Candidates outrank pairs. With "A" only on the left and "B" only on the right the result is -1,
// by name; equal names fall back to their values.
int TraitsComparisonWalker::Result() const {
  if (left_candidate_ != nullptr && right_candidate_ != nullptr) {
    const int names = CompareNames(left_candidate_->GetName(), right_candidate_->GetName());
    if (names == 0) return CompareUnits(left_candidate_->GetUnit(), right_candidate_->GetUnit());
    // Reduced to -1 or 1 because UnitLess tests for exactly -1.
    return names < 0 ? -1 : 1;
  }
  // With one-sided traits on the left alone, the left is the greater: a unit with an extra trait
  // sorts after the same unit without it.
  if (left_candidate_ != nullptr) return 1;
  if (right_candidate_ != nullptr) return -1;
  return pair_result_;
}

}  // namespace

bool HasAnyTrait(const View::Unit& unit) {
  HasTraitProcessor processor;
  unit.GetTraits().ForEach(processor);
  return processor.found;
}

bool HasTrait(const View::Unit& unit, const Name& name) {
  HasTraitProcessor processor;
  unit.GetTraits().ForEachNamed(name, processor);
  return processor.found;
}

bool HasTraitWithValue(const View::Unit& unit, const Name& name, const View::Unit& value) {
  HasTraitWithValueProcessor processor(value);
  unit.GetTraits().ForEachNamed(name, processor);
  return processor.found;
}

bool IsSearchableArray(const View::Unit& unit) {
  return GetValueTypeIndex(unit) == Kind::kArray && HasTrait(unit, "Searchable");
}

bool IsComposite(const View::Unit& unit) { return GetValueTypeIndex(unit) == Kind::kComposite; }

bool SameKind(const View::Unit& a, const View::Unit& b) {
  return GetValueTypeIndex(a) == GetValueTypeIndex(b);
}

// True for a source without traits, as the flag starts true and nothing is offered. The target may
// hold more traits than the source.
bool TraitsIncluded(const View::Unit& source, const View::Unit& target) {
  bool all_found = true;
  SourceTraitsIncludeProcessor processor(target.GetTraits(), all_found);
  source.GetTraits().ForEach(processor);
  return all_found;
}

// Inclusion is needed both ways: {A} is included in {A, B}, but {A, B} is not included in {A}.
bool TraitsEqual(const View::Unit& a, const View::Unit& b) {
  return TraitsIncluded(a, b) && TraitsIncluded(b, a);
}

bool UnitsEqual(const View::Unit& a, const View::Unit& b) {
  if (&a == &b) return true;
  return TraitsEqual(a, b) && ValuesEqual(a, b);
}

int CompareUnits(const View::Unit& a, const View::Unit& b) {
  return &a == &b ? 0 : CompareUnitsDifferent(a, b);
}

// Values decide first and traits only break a tie. There is no identity test here; CompareUnits
// and UnitLess make it before calling.
int CompareUnitsDifferent(const View::Unit& a, const View::Unit& b) {
  const int values = CompareValues(a, b);
  return values != 0 ? values : CompareTraits(a, b);
}

bool UnitLess(const View::Unit& a, const View::Unit& b) {
  // A unit is never less than itself, as sorted searches require. The test is for -1 and not for
  // any negative number, so the comparisons beneath must return exactly -1 for less.
  return &a != &b && CompareUnitsDifferent(a, b) == -1;
}

int CompareTraits(const View::Unit& a, const View::Unit& b) {
  TraitsComparisonWalker walker;
  WalkUnitTraits(a, b, walker);
  return walker.Result();
}

}  // namespace Por::Util
