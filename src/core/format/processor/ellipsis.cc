// The break iterator and the "ellipsis" and "path_ellipsis" subformats.
#include <unicode/brkiter.h>

#include "core/format/processor/break_iterator.h"
#include "core/format/processor/processor_subformats.h"

namespace Processor {
namespace {

constexpr char16_t kEllipsis[] = u"...";
// Only the first ten separators are recorded; in a deeper path the tail starts at the ninth and
// runs to the end of the text.
constexpr int kMaxSeparators = 10;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The longest prefix ending on a word boundary that leaves room for "...";
// a hard cut when no boundary but the start fits.
String EllipsisPrefix(const String& text, std::int32_t limit) {
  String prefix;
  std::unique_ptr<BreakIterator> words(CreateBreakIterator(1));
  if (words != nullptr) {
    words->SetText(text);
    // Each boundary within the limit replaces the prefix, so the last one wins. For "Hello world
    // again" and limit 9 the boundaries 0, 5 and 6 fit and 11 does not, which leaves "Hello ".
    for (; words->IsValid() && words->Current() <= limit; words->Next()) {
      prefix.setTo(text, 0, words->Current());
    }
  }
  if (prefix.isEmpty()) prefix.setTo(text, 0, limit);
  return prefix;
}

// The path up to and including separator `head`, "...", and the tail from
// separator `tail` on.
String PathCandidate(const String& text, std::int32_t head, std::int32_t tail) {
  String candidate(text, 0, head + 1);
  candidate.append(kEllipsis).append(text, tail, text.length() - tail);
  return candidate;
}

}  // namespace

Iterator::~Iterator() = default;

ICUBreakIterator::ICUBreakIterator(icu::BreakIterator* adopted) : iterator_(adopted) {}
ICUBreakIterator::~ICUBreakIterator() = default;

// Once the walk has run off either end, both steps do nothing until SetText resets the position.
void ICUBreakIterator::Previous() {
  if (IsValid()) current_ = iterator_->previous();
}

void ICUBreakIterator::Next() {
  if (IsValid()) current_ = iterator_->next();
}

bool ICUBreakIterator::IsValid() const {
  return iterator_ != nullptr && current_ != icu::BreakIterator::DONE;
}

void ICUBreakIterator::SetText(const String& text) {
  // ICU's iterator reads the string in place, so it gets the member copy, which must stay
  // unchanged during the walk.
  text_ = text;
  if (iterator_ == nullptr) return;
  iterator_->setText(text_);
  current_ = 0;
}

// Kind 1, word boundaries, is the only one. The result is null for other kinds and when ICU fails,
// so callers must test it; otherwise they own the object.
BreakIterator* CreateBreakIterator(std::int32_t kind) {
  if (kind != 1) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  icu::BreakIterator* words =
      icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status);
  if (U_FAILURE(status) || words == nullptr) {
    delete words;
    return nullptr;
  }
  return new ICUBreakIterator(words);
}

std::int32_t SubformatEllipsis::Format(const Variant& argument, String& out,
                                       const Segments& segments) {
  const String text = argument.ToString();
  const std::int64_t max = AtoiField(segments[SEGMENT_STYLE]);
  // A style that is missing or not a number reads as 0 and so leaves the text whole, as does a
  // limit with no room beyond "...".
  if (max <= 3 || max >= text.length()) {
    out.append(text);
    return out.length();
  }
  out.append(EllipsisPrefix(text, static_cast<std::int32_t>(max - 3))).append(kEllipsis);
  return out.length();
}

std::int32_t SubformatPathEllipsis::Format(const Variant& argument, String& out,
                                           const Segments& segments) {
  const String text = argument.ToString();
  const std::int64_t max = AtoiField(segments[SEGMENT_STYLE]);
  std::int32_t separators[kMaxSeparators];
  int n = 0;
  for (std::int32_t i = 0; i < text.length() && n < kMaxSeparators; ++i) {
    if (IsSeparator(text.charAt(i))) separators[n++] = i;
  }
  // With fewer than three separators the path stays whole even when it exceeds the limit.
  if (text.length() <= max || n < 3) {
    out.append(text);
    return out.length();
  }
  // With all separators recorded the tail holds the last two components.
  const std::int32_t tail = n == 3 ? separators[2] : separators[n - 2];
  // The head loses one component per turn until the result fits; at k == 0 it is taken even if
  // still too long, which ends the loop. "/usr/local/lib/x" (16 units, separators at 0, 4, 10, 14)
  // has its tail at 10: limit 14 gives "/usr/.../lib/x", limit 10 gives "/.../lib/x".
  for (int k = n == 3 ? 1 : n - 3;; --k) {
    const String candidate = PathCandidate(text, separators[k], tail);
    if (candidate.length() <= max || k == 0) {
      out.append(candidate);
      return out.length();
    }
  }
}

}  // namespace Processor
