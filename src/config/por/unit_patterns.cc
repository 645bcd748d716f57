// The twenty matchers of the pattern-name table.
#include "config/por/unit_patterns.h"

#include <optional>

#include "config/por/const_data_accessor.h"
#include "config/por/por_errors.h"
#include "config/por/por_errors_impl.h"
#include "config/por/unit_access.h"
#include "config/por/unit_match.h"
#include "config/por/unit_order.h"
#include "config/por/value_compare.h"
#include "config/por/walkers.h"
#include "core/catalogue/message_ids.h"
#include "core/text/wildcard.h"

namespace Por {
namespace {

constexpr const char* kSource = "enterprise/common/por/unit_match";

// Callers pass the site number as a literal, so moving code in this file leaves the site recorded
// in the error unchanged.
[[noreturn]] void ThrowPatternError(MessageId message, const char* function, std::uint32_t line) {
  throw ModuleError(
      Detail::MakeError(kPatternError, message, {}, Detail::SiteAt(kSource, function, line)));
}

bool IsKind(const View::Unit& unit, int kind) { return Util::GetValueTypeIndex(unit) == kind; }

// The order conditions hold only between units of one kind.
std::optional<int> OrderInKind(const View::Unit& source, const View::Unit& argument) {
  // Without this test CompareUnits would still answer -1 or 1 for two kinds, by their indices, and
  // a number stored in one kind would count as less than the same number in another. An empty
  // result makes all four order conditions false, so LessPattern and GreaterEqualPattern are not
  // opposites: both fail across kinds.
  if (!Util::SameKind(source, argument)) return std::nullopt;
  return Util::CompareUnits(source, argument);
}

class ArrayElementsMatcher final : public ItemProcessor<const View::Unit> {
 public:
  explicit ArrayElementsMatcher(const View::Unit& argument) : argument_(argument) {}
  bool Process(const View::Unit& element) override {
    // Each element overwrites the flag, so a hit survives only because returning true ends the
    // walk.
    found = ArrayIncludesValue(argument_, element);
    return found;
  }
  bool found = false;

 private:
  const View::Unit& argument_;
};

// String elements against the wildcard pattern; other kinds are passed over.
class ArrayElementsLikeMatcher final : public ItemProcessor<const View::Unit> {
 public:
  // The matcher owns its copy of the pattern, while ArrayElementsMatcher only refers to its
  // argument and must not outlive it.
  explicit ArrayElementsLikeMatcher(Common::String pattern) : pattern_(std::move(pattern)) {}
  bool Process(const View::Unit& element) override {
    if (!IsKind(element, Kind::kString)) return false;
    matched = WildcardMatch(Util::GetString(element), pattern_, u'%', u'_');
    return matched;
  }
  bool matched = false;

 private:
  Common::String pattern_;
};

}  // namespace

bool AnyValuePattern(const View::Unit&, const View::Unit&) { return true; }

bool EqualValuePattern(const View::Unit& source, const View::Unit& argument) {
  // The traits of the two units themselves play no part, but elements and properties nested in
  // them are compared as whole units, traits included.
  return Util::ValuesEqual(source, argument);
}

bool LessPattern(const View::Unit& source, const View::Unit& argument) {
  const std::optional<int> order = OrderInKind(source, argument);
  // The test for exactly -1 relies on CompareUnits giving only -1, 0 or 1, as do the three
  // conditions below.
  return order && *order == -1;
}

bool LessEqualPattern(const View::Unit& source, const View::Unit& argument) {
  const std::optional<int> order = OrderInKind(source, argument);
  return order && *order != 1;
}

bool GreaterPattern(const View::Unit& source, const View::Unit& argument) {
  const std::optional<int> order = OrderInKind(source, argument);
  return order && *order == 1;
}

bool GreaterEqualPattern(const View::Unit& source, const View::Unit& argument) {
  const std::optional<int> order = OrderInKind(source, argument);
  return order && *order != -1;
}

void ValidateBetweenPattern(const View::Unit& argument) {
  const ConstDataAccessor range(argument);
  // "To" is read first, so with both bounds missing the failure concerns "To".
  const View::Unit& to = range["To"].GetUnit();
  const View::Unit& from = range["From"].GetUnit();
  if (!Util::SameKind(from, to)) {
    ThrowPatternError(MSG_POR_RANGE_CHECK_FAILED, "ValidateBetweenPattern", 60);
  }
}

// From <= S <= To, comparing whole units (value, then traits).
bool BetweenPattern(const View::Unit& source, const View::Unit& argument) {
  // The range is checked before the source is looked at, so a malformed range throws even for a
  // source of an unrelated kind.
  ValidateBetweenPattern(argument);
  const ConstDataAccessor range(argument);
  // One bound is enough here, because the validation has shown that "From" has the same kind.
  if (!Util::SameKind(source, range["To"].GetUnit())) return false;
  // With {From: 1, To: 10} and no traits, a source of 1 compares 0 here and -1 with "To", so it
  // matches. Reversed bounds pass the validation but match nothing: for {From: 10, To: 1}, 5 fails
  // here and 20 fails on the next line.
  if (Util::CompareUnits(source, range["From"].GetUnit()) == -1) return false;
  return Util::CompareUnits(source, range["To"].GetUnit()) != 1;
}

bool InPattern(const View::Unit& source, const View::Unit& argument) {
  return ArrayIncludesUnit(argument, source);
}

bool ValueInPattern(const View::Unit& source, const View::Unit& argument) {
  return ArrayIncludesValue(argument, source);
}

bool IncludedInArrayPattern(const View::Unit& source, const View::Unit& argument) {
  // The roles are the reverse of InPattern: the source is the array and the argument the item
  // looked for.
  return ArrayIncludesUnit(source, argument);
}

bool ValueIncludedInArrayPattern(const View::Unit& source, const View::Unit& argument) {
  return ArrayIncludesValue(source, argument);
}

bool HasIntersectionPattern(const View::Unit& source, const View::Unit& argument) {
  if (!IsKind(source, Kind::kArray)) {
    ThrowPatternError(MSG_POR_STRUCTURE_MISMATCH, "HasIntersectionPattern", 264);
  }
  if (!IsKind(argument, Kind::kArray)) {
    ThrowPatternError(MSG_POR_STRUCTURE_MISMATCH, "HasIntersectionPattern", 267);
  }
  // Each source element is looked up in the argument until one is found, so the work grows with
  // the product of both sizes. An empty source leaves the result false.
  ArrayElementsMatcher matcher(argument);
  ForEachArrayElement(source, matcher);
  return matcher.found;
}

void ValidateLikePattern(const View::Unit& argument) {
  if (!IsKind(argument, Kind::kString)) {
    ThrowPatternError(MSG_POR_STRUCTURE_MISMATCH, "ValidateLikePattern", 144);
  }
}

// '%' stands for any run of code units, '_' for one; no case folding, no escape.
bool LikePattern(const View::Unit& source, const View::Unit& argument) {
  ValidateLikePattern(argument);
  const Common::String& pattern = Util::GetString(argument);
  // One matching string element is enough. An array without the trait falls through to the kind
  // test below and does not match.
  if (Util::IsSearchableArray(source)) {
    ArrayElementsLikeMatcher matcher(pattern);
    ForEachArrayElement(source, matcher);
    return matcher.matched;
  }
  if (!IsKind(source, Kind::kString)) return false;
  return WildcardMatch(Util::GetString(source), pattern, u'%', u'_');
}

bool DirectRelativePattern(const View::Unit& source, const View::Unit& argument) {
  if (!IsKind(argument, Kind::kString)) {
    ThrowPatternError(MSG_POR_STRUCTURE_MISMATCH, "DirectRelativePattern", 201);
  }
  if (!IsKind(source, Kind::kString)) return false;
  const Common::String& text = Util::GetString(source);
  const Common::String& prefix = Util::GetString(argument);
  // This is a plain prefix test with no separator required: "a/b" matches "a/b", "a/b/c" and also
  // "a/bc", and an empty prefix matches every string. The size test rejects a text shorter than
  // the prefix.
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool NotPattern(const View::Unit& source, const View::Unit& argument) {
  // A condition that is false because the kinds differ turns true here, so a negated order
  // condition holds for a source of another kind.
  return !MatchUnit(source, argument);
}

// No alternatives (which is also every argument that is no array) match anything.
bool OrPattern(const View::Unit& source, const View::Unit& argument) {
  const std::uint64_t count = GetArraySize(argument);
  if (count == 0) return true;
  for (std::uint64_t i = 0; i < count; ++i) {
    const View::Unit* alternative = GetArrayElement(argument, i);
    // A missing alternative is skipped but still counted, so an array whose elements are all
    // missing gives false, unlike an empty one.
    if (alternative != nullptr && MatchUnit(source, *alternative)) return true;
  }
  return false;
}

bool SourcePattern(const View::Unit& source, const View::Unit& argument) {
  // The "AnyValue" trait on the argument asks only whether the source has a "Source" trait. The
  // key and "Is" patterns below have no such shortcut and compare the value each time.
  if (Util::HasTrait(argument, "AnyValue")) return Util::HasTrait(source, "Source");
  return Util::HasTraitWithValue(source, "Source", argument);
}

bool PrimaryKeyPattern(const View::Unit& source, const View::Unit& argument) {
  return Util::HasTraitWithValue(source, "PrimaryKey", argument);
}

bool ForeignKeyPattern(const View::Unit& source, const View::Unit& argument) {
  return Util::HasTraitWithValue(source, "ForeignKey", argument);
}

bool IsPattern(const View::Unit& source, const View::Unit& argument) {
  return Util::HasTraitWithValue(source, "Is", argument);
}

}  // namespace Por
