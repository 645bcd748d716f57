// Pattern matching of units. A pattern is a unit tree: its traits name matchers of the
// pattern-name table ("Greater", "Like", "In", ...) with the trait's value as argument, and
// a composite pattern sets conditions on the source's properties of the same names. A
// pattern without traits asks for an equal value; a bare nil pattern matches anything.
//
//   // the source must be a dword greater than 3
//   pattern = dword 0 with the trait "Greater" = dword 3
//   bool ok = Por::MatchUnit(source, pattern);
#pragma once

#include <cstdint>
#include <map>

#include "config/por/por_name.h"
#include "config/por/por_view.h"

namespace Por {

// A matcher: the source unit against the trait's argument unit.
using MatchTraitPattern = bool (*)(const View::Unit& source, const View::Unit& argument);
using PatternNameTable = std::map<Name, MatchTraitPattern, NameLess>;

// The twenty matchers by name, built at start-up and never changed.
const PatternNameTable& PatternNames();

// Throws Por::ModuleError 0xFA000E for a trait name the table does not hold and for an
// argument a matcher cannot use (0xFA0020 for a "Between" argument without a bound).
bool MatchUnit(const View::Unit& source, const View::Unit& pattern);

// The element count of an array; 0 for any other unit.
std::uint64_t GetArraySize(const View::Unit& unit);
// The element at the index, or null when the unit is no array or offers nothing there.
const View::Unit* GetArrayElement(const View::Unit& unit, std::uint64_t index);
// An element of the array equal to the sought unit (traits and value); false for a unit
// that is not an array.
bool ArrayIncludesUnit(const View::Unit& array, const View::Unit& sought);
// The same comparing values only.
bool ArrayIncludesValue(const View::Unit& array, const View::Unit& sought);
// Runs the processor over the elements; a unit that is not an array throws the type
// mismatch as a plain Common::Error.
void ForEachArrayElement(const View::Unit& array, ItemProcessor<const View::Unit>& processor);

}  // namespace Por
