// The "choice" and "concord" subformats: a text picked by comparing the
// argument with limits, or by the plural category of the UI language.
#include <cmath>
#include <limits>

#include "core/diag/safe_assert.h"
#include "core/format/engine/choice_reader.h"
#include "core/format/text/digits.h"
#include "core/format/text/text_subformats.h"
#include "core/text/parse.h"
#include "core/text/plural.h"

namespace TextFormat {
namespace {

constexpr const char* kChoiceSource = "text_format/choice_subformat";
constexpr const char* kConcordSource = "text_format/concord_subformat";
// Serves twice: as the largest unsigned argument that can be cast to a signed one, and as the
// bound given to the parser of a case's limit.
constexpr std::uint64_t kSignedLimit = std::numeric_limits<std::int64_t>::max();

// Both operands are brought to one type before the call, so no mixed signed and unsigned
// comparison can happen here.
template <class T>
int Compare(T value, T limit) {
  return value > limit ? 1 : value < limit ? -1 : 0;
}

// 1 above the limit, -1 below, 0 equal (a NaN counts as equal).
int Order(const Argument& argument, std::int64_t limit) {
  switch (argument.GetTag()) {
    case Argument::kDouble:
      // The limit is rounded to a double, so beyond 2^53 neighbouring limits fall together:
      // 9007199254740993 compares as 9007199254740992.
      return Compare(argument.Double(), static_cast<double>(limit));
    case Argument::kSigned:
      return Compare(argument.Signed(), limit);
    case Argument::kUnsigned:
      // Has to come before the cast: 2^63 would turn negative there and compare below every
      // positive limit.
      if (argument.Unsigned() > kSignedLimit) return 1;
      return Compare(static_cast<std::int64_t>(argument.Unsigned()), limit);
    default:
      // A text is compared by its number of char16_t units. ReadCases turns away the tags above
      // kText before a case gets here.
      return Compare(static_cast<std::int64_t>(argument.Text().size()), limit);
  }
}

bool IsInteger(const Argument& argument) {
  return argument.GetTag() == Argument::kSigned || argument.GetTag() == Argument::kUnsigned;
}

// The three-form rule reads integers by their low 32 bits.
std::int32_t Low32(const Argument& argument) {
  // Going through unsigned keeps the bit pattern: -1 stays -1, while 4294967297 (2^32 + 1) is read
  // as 1.
  const std::uint64_t bits = argument.GetTag() == Argument::kSigned
                                 ? static_cast<std::uint64_t>(argument.Signed())
                                 : argument.Unsigned();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// Answers the number that ConcordSubformat compares with the limits of its cases. Rule 0 is the
// three-form rule, the others know two forms.
std::int32_t PluralCategory(const Argument& argument) {
  const int rule = PluralRuleNumber();
  // A text still passes the tag test in ReadCases, so after this failed check it gets the text of
  // case 0.
  if (argument.GetTag() > Argument::kUnsigned) {
    MV_SAFE_ASSERT_AT("false", kConcordSource);
    return 0;
  }
  if (rule != 0) {
    // Exactly 1 is category 0; everything else, 0 and -1 included, is category 1.
    const bool one = argument.GetTag() == Argument::kDouble   ? argument.Double() == 1.0
                     : argument.GetTag() == Argument::kSigned ? argument.Signed() == 1
                                                              : argument.Unsigned() == 1;
    return one ? 0 : 1;
  }
  std::int32_t n = 0;
  if (IsInteger(argument)) {
    n = Low32(argument);
  } else {
    const double x = argument.Double();
    // The range is tested before the cast, which is undefined for a double that does not fit. The
    // negated form also catches a NaN. So 2.0 goes on as 2, while 2.5 gets category 1.
    if (!(x >= std::numeric_limits<std::int32_t>::min() &&
          x <= std::numeric_limits<std::int32_t>::max() && std::trunc(x) == x)) {
      return 1;
    }
    n = static_cast<std::int32_t>(x);
  }
  return FormatEngine::ThreeFormPlural(n);
}

}  // namespace

// Calls the virtual EvaluateCase for each case it is handed, so the choice and concord subformats
// share this loop and differ in the test alone.
bool ChoiceSubformat::ReadCases(Common::String& out, const Argument& argument, const Parts& parts) {
  if (argument.GetTag() > Argument::kText) {
    MV_SAFE_ASSERT_AT("false", kChoiceSource);
    return false;
  }
  bool matched = false;
  FormatEngine::ReadChoices(
      parts[kStylePart],
      [&](const Common::String& limit, const Common::String& relation, const Common::String& text) {
        // Holds the answer for the latest case; the true returned to the reader is its sign to
        // stop, and a further call would overwrite the match.
        matched = EvaluateCase(out, argument, limit, relation, text);
        return matched;
      });
  return matched;
}

void ChoiceSubformat::Format(Common::String& out, const Argument& argument, const Parts& parts) {
  ReadCases(out, argument, parts);
}

bool ChoiceSubformat::EvaluateCase(Common::String& out, const Argument& argument,
                                   const Common::String& limit, const Common::String& relation,
                                   const Common::String& text) {
  std::int64_t bound = 0;
  // A limit that is no signed number fails the check and counts as no match, so a later case can
  // still be taken.
  if (!ParseSignedField(limit, kSignedLimit, bound)) {
    MV_SAFE_ASSERT_AT("false", kChoiceSource);
    return false;
  }
  // With '0#no files|0<{0} files' and the value 5, Order gives 1 against both limits, which fails
  // the first relation and meets the second.
  if (!FormatEngine::RelationMatches(relation, Order(argument, bound),
                                     [] { MV_SAFE_ASSERT_AT("false", kChoiceSource); })) {
    return false;
  }
  out += text;
  return true;
}

void ConcordSubformat::Format(Common::String& out, const Argument& argument, const Parts& parts) {
  // The object is reused between placeholders, so the text left by an earlier one must go. The
  // category has to be set before ReadCases, because EvaluateCase reads it.
  fallback_.clear();
  category_ = PluralCategory(argument);
  if (!ReadCases(out, argument, parts)) out += fallback_;
}

bool ConcordSubformat::EvaluateCase(Common::String& out, const Argument&,
                                    const Common::String& limit, const Common::String&,
                                    const Common::String& text) {
  std::uint64_t value = 0;
  // The relation sign is ignored, and a limit that is no number is passed over without a failed
  // check.
  if (ParseNumber(value, limit.c_str(), 10) && value == static_cast<std::uint64_t>(category_)) {
    out += text;
    return true;
  }
  // Each miss overwrites the one before, so the last case remains: category 2 with
  // '0#file|1#files' gives "files".
  fallback_ = text;
  return false;
}

}  // namespace TextFormat
