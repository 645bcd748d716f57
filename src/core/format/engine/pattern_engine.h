// The placeholder engine shared by the message formatter families: they all
// read '{index,type,style,extra}' placeholders; a family supplies a small
// policy for what differs (index reading, type lookup, default subformat) and
// the subformats it registers. Two scans are offered:
//
// Expand: the whole pattern in one pass, with U+F800 quoting and nested
// placeholders expanded before the outer subformat sees its style.
//   struct Policy {
//     using Text = ...; using Argument = ...;
//     // Index of the argument, or -1 for none (the placeholder then shows "{index}").
//     std::int64_t ResolveIndex(const Text& index_field, std::int64_t count);
//     void FormatDefault(const Argument&, Text& out, Fields<Text>& fields);  // "{0}"
//     void FormatNamed(const Argument&, Text& out, Fields<Text>& fields);    // with a type
//   };
//   FormatEngine::Expand(policy, out, pattern, arguments, count);
//
// Rewrite: one argument index per call, rewriting a Common::String pattern in
// place; no quoting; only braces nest; a fourth field stays in the text.
//   struct Policy {
//     using Argument = ...;
//     bool IndexMatches(const Common::String& index_field, std::int32_t index);
//     void FormatNamed(const Common::String& type, const Argument&, Common::String& result,
//                      const Common::String& style);
//     // A placeholder of the index whose type runs to the end of the pattern.
//     void ReportUnclosedType();
//   };
//   FormatEngine::Rewrite(policy, pattern, index, argument);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/format/engine/text_ops.h"
#include "core/text/common_string.h"

namespace FormatEngine {

inline constexpr char16_t kQuote = 0xF800;

enum Field { kTextField = 0, kIndexField = 1, kTypeField = 2, kStyleField = 3, kExtraField = 4 };
inline constexpr int kFieldCount = 5;

template <class Text>
using Fields = std::array<Text, kFieldCount>;

template <class Policy>
class Expander {
 public:
  using Text = typename Policy::Text;
  using Argument = typename Policy::Argument;

  Expander(Policy& policy, const Text& pattern, const Argument* arguments, std::int64_t count)
      : policy_(policy), pattern_(pattern), arguments_(arguments), count_(count) {}

  void Run(Text& out) {
    std::size_t position = 0;
    Parse(out, position, true);
  }

 private:
  // Reads from `position` (shared with nested calls). A nested call returns as
  // soon as it has closed its first placeholder, leaving the position on its "}".
  void Parse(Text& out, std::size_t& position, bool outermost) {
    Fields<Text> fields;
    int part = 0;
    bool in_placeholder = false;
    bool quoted = false;
    const std::size_t end = Length(pattern_);
    for (; position < end; ++position) {
      const char16_t c = UnitAt(pattern_, position);
      if (c == kQuote) {
        quoted = !quoted;
        if (part != 0) AppendUnit(fields[part], c);  // styles keep their quoting
      } else if (quoted) {
        AppendRun(fields[part], position, end, [](char16_t u) { return u == kQuote; });
      } else if (c == u'{' && !in_placeholder) {
        in_placeholder = true;
        part = kIndexField;
      } else if (c == u'{') {
        Text nested;
        Parse(nested, position, false);
        AppendText(fields[part], nested);
      } else if (c == u'}' && in_placeholder) {
        Resolve(out, fields, part);
        if (!outermost) return;
        for (int i = 0; i <= part; ++i) ClearText(fields[i]);
        part = kTextField;
        in_placeholder = false;
      } else if (c == u',' && in_placeholder) {
        if (part < kExtraField) ++part;  // further commas of the extra field are dropped
      } else if (in_placeholder) {
        AppendRun(fields[part], position, end,
                  [](char16_t u) { return u == kQuote || u == u'{' || u == u'}' || u == u','; });
      } else {
        AppendRun(fields[part], position, end, [](char16_t u) { return u == kQuote || u == u'{'; });
      }
    }
    // Trailing literal text, or only the field being read of an unclosed placeholder.
    AppendText(out, fields[part]);
  }

  // Appends the unit at `position` and the units after it up to the next one
  // that `special` picks out, all of which the loop would append one by one;
  // `position` ends on the last unit appended.
  template <class Special>
  void AppendRun(Text& field, std::size_t& position, std::size_t end, Special special) {
    std::size_t last = position;
    while (last + 1 < end && !special(UnitAt(pattern_, last + 1))) ++last;
    AppendRange(field, pattern_, position, last - position + 1);
    position = last;
  }

  void Resolve(Text& out, Fields<Text>& fields, int part) {
    AppendText(out, fields[kTextField]);
    const std::int64_t index = policy_.ResolveIndex(fields[kIndexField], count_);
    if (index < 0) {
      AppendUnit(out, u'{');
      AppendText(out, fields[kIndexField]);
      AppendUnit(out, u'}');
    } else if (part == kIndexField) {
      policy_.FormatDefault(arguments_[index], out, fields);
    } else {
      policy_.FormatNamed(arguments_[index], out, fields);
    }
  }

  Policy& policy_;
  const Text& pattern_;
  const Argument* arguments_;
  std::int64_t count_;
};

template <class Policy>
void Expand(Policy& policy, typename Policy::Text& out, const typename Policy::Text& pattern,
            const typename Policy::Argument* arguments, std::int64_t count) {
  Expander<Policy>(policy, pattern, arguments, count).Run(out);
}

inline constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

// One field of a placeholder, from `p` (a "{" or the delimiter that ended the
// previous field) to the next "," or "}" outside nested braces; `p` moves to
// that delimiter, or to kNoField when the pattern ends first. A `p` at or past
// the end throws std::out_of_range.
inline Common::String ReadField(const Common::String& pattern, std::size_t& p) {
  if (pattern.at(p) == u'}') return Common::String();
  int depth = 0;
  for (std::size_t i = p + 1; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'{') {
      ++depth;
    } else if (c == u'}' && depth > 0) {
      --depth;
    } else if ((c == u'}' || c == u',') && depth == 0) {
      Common::String field = pattern.substr(p + 1, i - p - 1);
      p = i;
      return field;
    }
  }
  p = kNoField;
  return Common::String();
}

inline void TrimBlanks(Common::String& text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == Common::String::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(u' ') + 1);
  text.erase(0, first);
}

// Replaces every placeholder of argument `index` in `pattern`; inserted text
// is not scanned again, placeholders nested in other placeholders' styles are.
// A placeholder that the pattern ends in stops the scan; the replacements
// made before it stay.
template <class Policy>
void Rewrite(Policy& policy, Common::String& pattern, std::int32_t index,
             const typename Policy::Argument& argument) {
  std::size_t position = 0;
  while (position < pattern.size()) {
    const std::size_t open = pattern.find(u'{', position);
    if (open == Common::String::npos) return;
    std::size_t p = open;
    const Common::String index_field = ReadField(pattern, p);
    if (p == kNoField) return;
    if (!policy.IndexMatches(index_field, index)) {
      position = p;
      continue;
    }
    Common::String type = ReadField(pattern, p);
    if (p == kNoField) {  // no style can follow
      policy.ReportUnclosedType();
      return;
    }
    TrimBlanks(type);
    if (type.empty()) type = u"simple";
    const Common::String style = ReadField(pattern, p);
    if (p == kNoField) return;
    Common::String result;
    policy.FormatNamed(type, argument, result, style);
    pattern = pattern.substr(0, open) + result + pattern.substr(p + 1);
    position = open + result.size();
  }
}

}  // namespace FormatEngine
