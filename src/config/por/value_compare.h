// Equality and three-way order of the values two units hold (never their traits), written
// once as a double dispatch over the seventeen kinds: units of different kinds are never
// equal and are ordered by kind index; within a kind each kind has its rule (IEEE for
// double, unsigned code units for strings, Data1 to Data3 before Data4 for guids, ...).
// Error values are ordered by CompareErrors. A unit that visits nothing (kind 17) is never
// equal to anything and sorts after every kind, from either side.
//
//   Por::Util::CompareValues(sdword5, sqword5) == -1   // kinds 7 and 9
#pragma once

#include "config/por/por_view.h"
#include "core/error/error.h"

namespace Por::Util {

bool ValuesEqual(const View::Unit& left, const View::Unit& right);
int CompareValues(const View::Unit& left, const View::Unit& right);

// Every trait of the source has a trait of the same name with an equal value unit in the
// target (true for a source without traits).
bool TraitsIncluded(const View::Unit& source, const View::Unit& target);
bool TraitsEqual(const View::Unit& a, const View::Unit& b);

// The order of two error chains: codes (unsigned), then the reasons, then the named
// parameters of the head records (the item after the last comma of a name list takes no
// part). Number parameters order the other way: the greater number sorts first.
int CompareErrors(const Common::Error& left, const Common::Error& right);
int CompareErrorValues(const View::ErrorValue& left, const View::ErrorValue& right);

}  // namespace Por::Util
