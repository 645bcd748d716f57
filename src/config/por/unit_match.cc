// Matching a source unit against a pattern unit, and the array helpers of the matchers.
#include "config/por/unit_match.h"

#include "config/por/por_errors.h"
#include "config/por/por_errors_impl.h"
#include "config/por/por_visitors.h"
#include "config/por/unit_order.h"
#include "config/por/value_compare.h"
#include "config/por/walkers.h"
#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"

namespace Por {
namespace {

constexpr const char* kSource = "enterprise/common/por/unit_match";

// Each pattern trait is a condition on the source; the walk stops at the first that fails.
class PatternTraitProcessor final : public ItemProcessor<const View::Trait> {
 public:
  explicit PatternTraitProcessor(const View::Unit& source) : source_(source) {}
  bool Process(const View::Trait& trait) override { return GetPatternByName(trait); }
  bool ok = true;

 private:
  bool GetPatternByName(const View::Trait& trait) {
    // Counts as failed until the matcher answers, so a throw below cannot leave ok true.
    ok = false;
    const PatternNameTable& table = PatternNames();
    const auto found = table.find(trait.GetName());
    if (found == table.end()) {
      Common::String name;
      U16FromUtf8(name, trait.GetName().Text());
      throw ModuleError(Detail::MakeError(kPatternError, MSG_POR_PATTERN_NOT_REGISTERED, {name},
                                          Detail::SiteAt(kSource, "GetPatternByName", 312)));
    }
    ok = found->second(source_, trait.GetUnit());
    // A true return stops the walk, so the result is inverted: a condition that holds returns
    // false and lets the next trait be tested.
    return !ok;
  }

  const View::Unit& source_;
};

// Calls back into MatchUnit for the property it is offered, which is how a match descends through
// nested composites. If no property is offered, ok stays false.
class SourcePropertyMatcher final : public ItemProcessor<const View::Property> {
 public:
  explicit SourcePropertyMatcher(const View::Unit& pattern) : pattern_(pattern) {}
  bool Process(const View::Property& property) override {
    ok = MatchUnit(property.GetUnit(), pattern_);
    return true;
  }
  bool ok = false;

 private:
  const View::Unit& pattern_;
};

// Every property the pattern names must exist in the source and match.
class PatternPropertyMatcher final : public ItemProcessor<const View::Property> {
 public:
  explicit PatternPropertyMatcher(const View::CompositeValue& source) : source_(source) {}
  bool Process(const View::Property& pattern) override {
    SourcePropertyMatcher matcher(pattern.GetUnit());
    ok = source_.FindProperty(pattern.GetName(), matcher) && matcher.ok;
    return !ok;
  }
  bool ok = true;

 private:
  const View::CompositeValue& source_;
};

// Second half of a double dispatch: PatternVisitor has found the pattern to be a composite, and
// this visit gets the source as one. For a source of another kind ok would stay true, so MatchUnit
// has to compare the kinds first.
class CompositeSourceVisitor final : public View::NullVisitor {
 public:
  explicit CompositeSourceVisitor(const View::CompositeValue& pattern) : pattern_(pattern) {}
  using View::NullVisitor::Visit;
  void Visit(const View::CompositeValue& source) override {
    PatternPropertyMatcher matcher(source);
    // The walk covers the pattern's properties, so extra ones in the source are ignored: {a, b}
    // can match the pattern {a}, but the pattern {a, c} fails at c.
    pattern_.ForEachProperty(matcher);
    ok = matcher.ok;
  }
  bool ok = true;

 private:
  const View::CompositeValue& pattern_;
};

// Checks the properties of a composite pattern. For any other kind no visit does anything and ok
// stays true, which leaves the verdict of ConditionsHold standing.
class PatternVisitor final : public View::NullVisitor {
 public:
  explicit PatternVisitor(const View::Unit& source) : source_(source) {}
  using View::NullVisitor::Visit;
  void Visit(const View::CompositeValue& pattern) override {
    CompositeSourceVisitor visitor(pattern);
    source_.Accept(visitor);
    ok = visitor.ok;
  }
  bool ok = true;

 private:
  const View::Unit& source_;
};

class ArrayMeter final : public View::NullVisitor {
 public:
  using View::NullVisitor::Visit;
  void Visit(const View::ArrayValue& array) override { count = array.GetSize(); }
  std::uint64_t count = 0;
};

class UnitResolver final : public ItemProcessor<const View::Unit> {
 public:
  bool Process(const View::Unit& unit) override {
    found = &unit;
    return true;
  }
  const View::Unit* found = nullptr;
};

class ArrayReader final : public View::NullVisitor {
 public:
  explicit ArrayReader(std::uint64_t index) : index_(index) {}
  using View::NullVisitor::Visit;
  void Visit(const View::ArrayValue& array) override {
    UnitResolver resolver;
    // The index is not checked here; when GetAt offers nothing, the resolver's null becomes the
    // result.
    array.GetAt(index_, resolver);
    result = resolver.found;
  }
  const View::Unit* result = nullptr;

 private:
  std::uint64_t index_;
};

// Equality choices for the templates below, fixed at compile time: this one compares traits and
// value, the next one values alone.
struct UnitEqual {
  static bool Equal(const View::Unit& a, const View::Unit& b) { return Util::UnitsEqual(a, b); }
};
struct UnitValueEqual {
  static bool Equal(const View::Unit& a, const View::Unit& b) { return Util::ValuesEqual(a, b); }
};

// Stops at the first equal element, so found holds the outcome of the last comparison made, and
// stays false for an empty array.
template <typename Equality>
class EqualUnitFinder final : public ItemProcessor<const View::Unit> {
 public:
  explicit EqualUnitFinder(const View::Unit& sought) : sought_(sought) {}
  bool Process(const View::Unit& element) override {
    found = Equality::Equal(sought_, element);
    return found;
  }
  bool found = false;

 private:
  const View::Unit& sought_;
};

template <typename Equality>
class ArrayInclusionChecker final : public View::NullVisitor {
 public:
  explicit ArrayInclusionChecker(const View::Unit& sought) : sought_(sought) {}
  using View::NullVisitor::Visit;
  void Visit(const View::ArrayValue& array) override {
    EqualUnitFinder<Equality> finder(sought_);
    array.ForEach(finder);
    found = finder.found;
  }
  bool found = false;

 private:
  const View::Unit& sought_;
};

template <typename Equality>
bool ArrayIncludes(const View::Unit& array, const View::Unit& sought) {
  ArrayInclusionChecker<Equality> checker(sought);
  array.Accept(checker);
  return checker.found;
}

// A pattern with traits is judged by them alone and its own value is not compared: dword 0 with
// "Greater" = 3 tests the source against 3, not 0. Without traits, a scalar or array pattern must
// equal the source's value. A composite without traits passes here, since no trait is offered, and
// is left to PatternVisitor.
bool ConditionsHold(const View::Unit& source, const View::Unit& pattern) {
  if (!Util::HasAnyTrait(pattern) && !Util::IsComposite(pattern)) {
    return Util::ValuesEqual(source, pattern);
  }
  PatternTraitProcessor conditions(source);
  pattern.GetTraits().ForEach(conditions);
  return conditions.ok;
}

}  // namespace

// Runs from the cheapest test to the deepest. A source dword 5 against dword 0 with "Greater" = 3
// is no bare nil, agrees in kind, passes the matcher as 5 against 3, and has no properties to
// check, so it matches.
bool MatchUnit(const View::Unit& source, const View::Unit& pattern) {
  // Only a nil without traits is a wildcard. A nil with traits goes on to the kind test and so
  // needs a nil source.
  if (Util::GetValueTypeIndex(pattern) == Kind::kNil && !Util::HasAnyTrait(pattern)) return true;
  // Matchers therefore see a source of the pattern's own kind, whatever kind their argument has.
  if (!Util::SameKind(source, pattern)) return false;
  // A composite pattern may carry traits as well as properties; both have to hold.
  if (!ConditionsHold(source, pattern)) return false;
  PatternVisitor shape(source);
  pattern.Accept(shape);
  return shape.ok;
}

std::uint64_t GetArraySize(const View::Unit& unit) {
  ArrayMeter meter;
  unit.Accept(meter);
  return meter.count;
}

// Returns the address the array offers, not a copy, so it is usable only while that element
// exists.
const View::Unit* GetArrayElement(const View::Unit& unit, std::uint64_t index) {
  ArrayReader reader(index);
  unit.Accept(reader);
  return reader.result;
}

bool ArrayIncludesUnit(const View::Unit& array, const View::Unit& sought) {
  return ArrayIncludes<UnitEqual>(array, sought);
}

bool ArrayIncludesValue(const View::Unit& array, const View::Unit& sought) {
  return ArrayIncludes<UnitValueEqual>(array, sought);
}

void ForEachArrayElement(const View::Unit& array, ItemProcessor<const View::Unit>& processor) {
  View::ForEachArrayElementVisitor visitor(processor);
  array.Accept(visitor);
}

}  // namespace Por
