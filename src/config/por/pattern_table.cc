// The pattern-name table: filled by this file's start-up initialiser, before main, and
// destroyed at exit. A program that links the library keeps this object through the
// anchor symbol (see the library's link options).
#include "config/por/unit_match.h"
#include "config/por/unit_patterns.h"

namespace Por {
namespace {

struct PatternEntry {
  const char* name;
  MatchTraitPattern matcher;
};

// In the order the table is filled.
constexpr PatternEntry kPatterns[] = {
    {"AnyValue", &AnyValuePattern},
    {"Between", &BetweenPattern},
    {"EqualValue", &EqualValuePattern},
    {"Greater", &GreaterPattern},
    {"GreaterEqual", &GreaterEqualPattern},
    {"IncludedInArray", &IncludedInArrayPattern},
    {"ValueIncludedInArray", &ValueIncludedInArrayPattern},
    {"In", &InPattern},
    {"ValueIn", &ValueInPattern},
    {"Is", &IsPattern},
    {"Less", &LessPattern},
    {"LessEqual", &LessEqualPattern},
    {"Like", &LikePattern},
    {"Not", &NotPattern},
    {"Or", &OrPattern},
    {"Source", &SourcePattern},
    {"PrimaryKey", &PrimaryKeyPattern},
    {"ForeignKey", &ForeignKeyPattern},
    {"DirectRelative", &DirectRelativePattern},
    {"HasIntersection", &HasIntersectionPattern},
};

PatternNameTable BuildPatternTable() {
  PatternNameTable table;
  for (const PatternEntry& entry : kPatterns)
    table.emplace(Name::Literal(entry.name), entry.matcher);
  return table;
}

const PatternNameTable g_pattern_names = BuildPatternTable();

}  // namespace

const PatternNameTable& PatternNames() { return g_pattern_names; }

}  // namespace Por

extern "C" void mv_por_pattern_table_anchor() {}
