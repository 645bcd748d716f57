// The "choice" and "concord" subformats: a text picked by comparing the
// argument with limits, or by the plural form of the UI language.
#include <cmath>
#include <limits>

#include "core/diag/safe_assert.h"
#include "core/format/engine/choice_reader.h"
#include "core/format/processor/processor_subformats.h"
#include "core/text/plural.h"

namespace Processor {
namespace {

constexpr const char* kSource = "processor/format/form_msi";

// Truncation toward zero into the signed 32-bit range (NaN counts as 0).
std::int32_t TruncateToInt32(double value) {
  // NaN and both ends are handled before the cast, because converting a double outside the target
  // range is undefined. 3e9 gives 2147483647.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// A nonzero rule number means two forms: exactly 1 takes form 0 and everything else, 1.5 included,
// takes form 1. Under rule 0, fractions and NaN take form 1 and whole numbers go to the three-form
// rule.
int PluralForm(double x) {
  if (PluralRuleNumber() != 0) return x == 1 ? 0 : 1;
  if (std::isnan(x) || std::trunc(x) != x) return 1;
  return FormatEngine::ThreeFormPlural(TruncateToInt32(x));
}

// A plain integer ("0", "-1", up to nine digits) reads the same through ICU in
// every locale; it is read directly, as limits nearly always are.
bool ReadPlainLimit(const String& limit, std::int32_t& value) {
  const std::int32_t length = limit.length();
  const bool negative = length > 0 && limit.charAt(0) == u'-';
  const std::int32_t first = negative ? 1 : 0;
  // Nine digits reach at most 999999999, so the sum below cannot overflow 32 bits. An empty text
  // and a lone "-" are left to the slower reader.
  if (length == first || length - first > 9) return false;
  std::int32_t n = 0;
  for (std::int32_t i = first; i < length; ++i) {
    const char16_t c = limit.charAt(i);
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  value = negative ? -n : n;
  return true;
}

}  // namespace

double ChoiceValue(const Variant& argument) {
  switch (argument.GetType()) {
    case Variant::TDate:
    case Variant::TDouble:
      return argument.DoubleValue();
    case Variant::TLong:
      return argument.LongValue();
    case Variant::TULong:
      return argument.ULongValue();
    case Variant::TString:
      return argument.StringValue().length();
    case Variant::TLong64:
      // Rounding above 2^53 does not upset a comparison with a limit, since ReadLimit yields
      // 32-bit values.
      return static_cast<double>(argument.Long64Value());
    case Variant::TULong64:
      return static_cast<double>(argument.ULong64Value());
    case Variant::TBool:
      return argument.BoolByte();
    default:
      MV_SAFE_ASSERT_AT("false", kSource);
      return 0;
  }
}

// Whatever is not a plain integer goes through the locale's number format, made at the first such
// limit and kept. Where the point is the decimal sign, "1.9" becomes 1.
std::int32_t SubformatChoice::ReadLimit(const String& limit) {
  std::int32_t plain = 0;
  if (ReadPlainLimit(limit, plain)) return plain;
  if (number_ == nullptr) number_.reset(CreateNumberFormat(0));
  std::int32_t consumed = 0;
  const double value = number_->Parse(limit, &consumed);
  return consumed == 0 ? 0 : TruncateToInt32(value);
}

std::int32_t SubformatChoice::Format(const Variant& argument, String& out,
                                     const Segments& segments) {
  // The callback's answer ends the walk when it is true, so at most one case is appended; with no
  // match `out` stays as it was.
  FormatEngine::ReadChoices(segments[SEGMENT_STYLE],
                            [&](const String& limit, const String& relation, const String& text) {
                              return Match(argument, out, limit, relation, text);
                            });
  return out.length();
}

bool SubformatChoice::Match(const Variant& argument, String& out, const String& limit,
                            const String& relation, const String& text) {
  const double bound = ReadLimit(limit);
  const double x = ChoiceValue(argument);
  // For "0#none|0<{0} files" and the argument 3, the order is 1 in both cases: "#" fails, "<"
  // holds, and "{0} files" is appended with its placeholder still in it.
  const int order = x > bound ? 1 : x < bound ? -1 : 0;  // NaN counts as equal
  if (!FormatEngine::RelationMatches(relation, order,
                                     [] { MV_SAFE_ASSERT_AT("false", kSource); })) {
    return false;
  }
  out.append(text);
  return true;
}

std::int32_t SubformatConcord::Format(const Variant& argument, String& out,
                                      const Segments& segments) {
  // `fallback_` and `form_` carry state from here into Match, so both are set anew before the
  // cases are read. Otherwise a style without cases would append the text of an earlier
  // placeholder.
  fallback_.remove();
  form_ = PluralForm(ChoiceValue(argument));
  bool matched = false;
  FormatEngine::ReadChoices(segments[SEGMENT_STYLE],
                            [&](const String& limit, const String& relation, const String& text) {
                              matched = Match(argument, out, limit, relation, text);
                              return matched;
                            });
  // The flag is needed because a matching case may have an empty text, which the length of `out`
  // would not reveal.
  if (!matched) out.append(fallback_);
  return out.length();
}

bool SubformatConcord::Match(const Variant&, String& out, const String& limit, const String&,
                             const String& text) {
  // The relation is ignored and only the form number counts. With two forms, "0#file|1#files"
  // gives "file" for 1 and "files" for 5.
  if (ReadLimit(limit) == form_) {
    out.append(text);
    return true;
  }
  // Each miss overwrites the text, so after a walk without a match it holds the last case.
  fallback_ = text;
  return false;
}

}  // namespace Processor
