// The "ellipsis" and "path_ellipsis" subformats.
#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/format/text/digits.h"
#include "core/format/text/text_subformats.h"
#include "core/text/parse.h"

namespace TextFormat {
namespace {

constexpr const char* kEllipsisSource = "text_format/ellipsis_subformat";
constexpr const char* kPathSource = "text_format/path_ellipsis_subformat";
constexpr char16_t kEllipsis[] = u"...";
constexpr std::int64_t kEllipsisLength = 3;
constexpr std::int64_t kShortestCut = 5;  // narrower widths never shorten

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The last word boundary not above `limit`; the first boundary when even it
// is above; `limit` when the text has none. False when ICU has no iterator.
bool WordCut(const Common::String& text, std::int32_t limit, std::int32_t& cut) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status) || words == nullptr) return false;
  const icu::UnicodeString source(false, text.data(), static_cast<std::int32_t>(text.size()));
  words->setText(source);
  std::int32_t boundary = words->next();
  if (boundary == icu::BreakIterator::DONE || boundary > limit) {
    cut = boundary == icu::BreakIterator::DONE ? limit : boundary;
    return true;
  }
  for (; boundary != icu::BreakIterator::DONE && boundary <= limit; boundary = words->next()) {
    cut = boundary;
  }
  return true;
}

// The path up to and including separator `head`, "...", and the path from
// separator `tail` on.
Common::String PathCandidate(const Common::String& path, std::size_t head, std::size_t tail) {
  return path.substr(0, head + 1) + kEllipsis + path.substr(tail);
}

}  // namespace

void EllipsisSubformat::Format(Common::String& out, const Argument& argument, const Parts& parts) {
  if (argument.GetTag() != Argument::kText) {
    MV_SAFE_ASSERT_AT("false", kEllipsisSource);
    return;
  }
  const Common::String& text = argument.Text();
  std::int64_t width = 0;
  if (!ParseSignedField(TrimmedBlanks(parts[kStylePart]), 0x7FFFFFFF, width)) {
    MV_SAFE_ASSERT_AT("false", kEllipsisSource);
    out += text;
    return;
  }
  const bool fill = width < 0;
  width = fill ? -width : width;
  std::int32_t cut = 0;
  if (width < kShortestCut || width >= static_cast<std::int64_t>(text.size())) {
    out += text;
  } else if (!WordCut(text, static_cast<std::int32_t>(width - kEllipsisLength), cut)) {
    MV_SAFE_ASSERT_AT("false", kEllipsisSource);
    out += text;
  } else {
    out += text.substr(0, static_cast<std::size_t>(cut)) + kEllipsis;
  }
  if (fill && static_cast<std::int64_t>(out.size()) < width) {
    out.append(static_cast<std::size_t>(width) - out.size(), u' ');
  }
}

void PathEllipsisSubformat::Format(Common::String& out, const Argument& argument,
                                   const Parts& parts) {
  if (argument.GetTag() != Argument::kText) {
    MV_SAFE_ASSERT_AT("false", kPathSource);
    return;
  }
  const Common::String& path = argument.Text();
  std::uint64_t width = 0;
  if (!ParseNumber(width, TrimmedBlanks(parts[kStylePart]).c_str(), 10)) {
    MV_SAFE_ASSERT_AT("false", kPathSource);
    out += path;
    return;
  }
  std::vector<std::size_t> separators;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) separators.push_back(i);
  }
  const std::size_t k = separators.size();
  if (width >= path.size() || k < 3) {
    out += path;
    return;
  }
  // The last component always stays; the last two are tried first, and for
  // each tail the longest head that fits.
  for (std::size_t i = k == 3 ? k - 1 : k - 2; i < k; ++i) {
    for (std::size_t j = i; j-- > 0;) {
      if (path.size() + separators[j] - separators[i] + 4 <= width) {
        out += PathCandidate(path, separators[j], separators[i]);
        return;
      }
    }
  }
  out += PathCandidate(path, separators[0], separators[k - 1]);
}

}  // namespace TextFormat
