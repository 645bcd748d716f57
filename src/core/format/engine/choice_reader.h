// The reading of a choice style ("0#none|0<{0} files"), shared by the choice
// and plural subformats of every formatter family. A case is a limit, a
// relation of "#", "<", ">" or U+2264 characters and a text; cases are
// separated by "|"; U+F800 quotes. The family decides what a case means.
//
//   FormatEngine::ReadChoices(style, [&](const Text& limit, const Text& relation,
//                                         const Text& text) { return Matches(...); });
#pragma once

#include <cstddef>

#include "core/format/engine/pattern_engine.h"
#include "core/format/engine/text_ops.h"

namespace FormatEngine {

inline constexpr char16_t kLessOrEqual = 0x2264;

enum ChoicePhase { kLimitPhase = 0, kRelationPhase = 1, kTextPhase = 2 };

// Calls `evaluate(limit, relation, text)` for each completed case and for the
// last one (also when it is empty); stops when it answers true.
template <class Text, class Evaluate>
void ReadChoices(const Text& style, Evaluate&& evaluate) {
  Text strings[3];
  int phase = kLimitPhase;
  bool quoted = false;
  const std::size_t end = Length(style);
  for (std::size_t i = 0; i < end; ++i) {
    const char16_t c = UnitAt(style, i);
    if (c == kQuote) {
      quoted = !quoted;
      if (phase == kRelationPhase) phase = kTextPhase;
    } else if (quoted) {
      AppendUnit(strings[phase], c);
    } else if (c == u' ') {
      if (phase !=
          kLimitPhase) {  // blanks around the limit vanish; after the relation they are text
        phase = kTextPhase;
        AppendUnit(strings[kTextPhase], c);
      }
    } else if (c == u'<' && phase == kRelationPhase) {  // "1#<b>" starts the text with "<"
      AppendUnit(strings[kTextPhase], c);
      phase = kTextPhase;
    } else if (c == u'#' || c == u'>' || c == kLessOrEqual || c == u'<') {
      if (phase == kTextPhase) {
        AppendUnit(strings[kTextPhase], c);
      } else {
        AppendUnit(strings[kRelationPhase], c);
        phase = kRelationPhase;
      }
    } else if (c == u'|' && phase != kLimitPhase) {
      if (evaluate(strings[kLimitPhase], strings[kRelationPhase], strings[kTextPhase])) return;
      for (Text& s : strings) ClearText(s);
      phase = kLimitPhase;
    } else {
      if (phase == kRelationPhase) phase = kTextPhase;
      AppendUnit(strings[phase], c);
    }
  }
  evaluate(strings[kLimitPhase], strings[kRelationPhase], strings[kTextPhase]);
}

// The relation test of a case: "<" matches order 1 (value above the limit),
// ">" order -1, "#" and U+2264 order 0; other characters go to `unknown` and
// are skipped. True at the first matching character.
template <class Text, class Unknown>
bool RelationMatches(const Text& relation, int order, Unknown&& unknown) {
  const std::size_t end = Length(relation);
  for (std::size_t i = 0; i < end; ++i) {
    const char16_t c = UnitAt(relation, i);
    if (c == u'<') {
      if (order == 1) return true;
    } else if (c == u'>') {
      if (order == -1) return true;
    } else if (c == u'#' || c == kLessOrEqual) {
      if (order == 0) return true;
    } else {
      unknown();
    }
  }
  return false;
}

// The plural form of an integer value under the three-form rule (rule 0): 0
// for 1, 21, 101; 1 for 2-4, 22-24; 2 for 0, 5-20, 25, 111.
inline int ThreeFormPlural(std::int64_t n) {
  const std::int64_t d = (n < 0 ? -n : n) % 100;
  if (d >= 5 && d <= 20) return 2;
  if (d % 10 == 1) return 0;
  if (d % 10 >= 2 && d % 10 <= 4) return 1;
  return 2;
}

}  // namespace FormatEngine
