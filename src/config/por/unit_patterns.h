// The matchers of the pattern-name table, each (source S, argument A), and the argument
// checks of "Between" and "Like". Por::MatchUnit reaches them through the table.
//
//   Por::BetweenPattern(source, range);   // range: {From: 1, To: 10}, closed at both ends
#pragma once

#include "config/por/por_view.h"

namespace Por {

bool AnyValuePattern(const View::Unit& source, const View::Unit& argument);
bool EqualValuePattern(const View::Unit& source, const View::Unit& argument);
bool LessPattern(const View::Unit& source, const View::Unit& argument);
bool LessEqualPattern(const View::Unit& source, const View::Unit& argument);
bool GreaterPattern(const View::Unit& source, const View::Unit& argument);
bool GreaterEqualPattern(const View::Unit& source, const View::Unit& argument);
bool BetweenPattern(const View::Unit& source, const View::Unit& argument);
bool InPattern(const View::Unit& source, const View::Unit& argument);
bool ValueInPattern(const View::Unit& source, const View::Unit& argument);
bool IncludedInArrayPattern(const View::Unit& source, const View::Unit& argument);
bool ValueIncludedInArrayPattern(const View::Unit& source, const View::Unit& argument);
bool HasIntersectionPattern(const View::Unit& source, const View::Unit& argument);
bool LikePattern(const View::Unit& source, const View::Unit& argument);
bool DirectRelativePattern(const View::Unit& source, const View::Unit& argument);
bool NotPattern(const View::Unit& source, const View::Unit& argument);
bool OrPattern(const View::Unit& source, const View::Unit& argument);
bool SourcePattern(const View::Unit& source, const View::Unit& argument);
bool PrimaryKeyPattern(const View::Unit& source, const View::Unit& argument);
bool ForeignKeyPattern(const View::Unit& source, const View::Unit& argument);
bool IsPattern(const View::Unit& source, const View::Unit& argument);

// "To" and "From" must exist (0xFA0020) and be of one kind (0xFA000E).
void ValidateBetweenPattern(const View::Unit& argument);
// The argument must be a string (0xFA000E).
void ValidateLikePattern(const View::Unit& argument);

}  // namespace Por
