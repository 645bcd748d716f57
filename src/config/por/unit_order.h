// Questions about a unit's traits and kind, and the equality and total order of whole
// units: the values first (Por::Util::CompareValues), then the trait sets. Three-way
// results are exactly -1, 0 or 1.
//
//   if (Por::Util::HasTrait(unit, "Searchable")) ...
//   std::sort(units.begin(), units.end(), [](auto* a, auto* b) { return UnitLess(*a, *b); });
#pragma once

#include "config/por/por_view.h"

namespace Por::Util {

bool HasAnyTrait(const View::Unit& unit);
bool HasTrait(const View::Unit& unit, const Name& name);
// A trait of that name whose value equals `value` (values only, not their traits).
bool HasTraitWithValue(const View::Unit& unit, const Name& name, const View::Unit& value);
// An array with a trait "Searchable"; false for every other kind.
bool IsSearchableArray(const View::Unit& unit);
bool IsComposite(const View::Unit& unit);
// Equal kind indices (17, no kind, counts as one).
bool SameKind(const View::Unit& a, const View::Unit& b);

// The same object, or equal traits and then equal values.
bool UnitsEqual(const View::Unit& a, const View::Unit& b);
// 0 for the same object, else CompareUnitsDifferent.
int CompareUnits(const View::Unit& a, const View::Unit& b);
// The value order, and the trait order where the values compare 0.
int CompareUnitsDifferent(const View::Unit& a, const View::Unit& b);
bool UnitLess(const View::Unit& a, const View::Unit& b);
// The order of two trait sets: the first trait without an equal partner on the other side
// decides, by name and then by value; a unit with such a trait sorts after one without.
int CompareTraits(const View::Unit& a, const View::Unit& b);

}  // namespace Por::Util
