// Processor::BreakIterator: the boundaries of a text, over ICU's break
// iterators. Kind 1 is the word-break iterator of the default locale, which
// the ellipsis subformat uses to cut texts between words.
//
//   std::unique_ptr<Processor::BreakIterator> words(Processor::CreateBreakIterator(1));
//   words->SetText(text);
//   for (; words->IsValid(); words->Next()) Use(words->Current());
#pragma once

#include <cstdint>
#include <memory>

#include "core/processor/processor_string.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace Processor {

class Iterator {
 public:
  virtual ~Iterator();
};

class BreakIterator : public Iterator {
 public:
  virtual void Previous() = 0;
  virtual void Next() = 0;
  // True while the iterator stands on a boundary.
  virtual bool IsValid() const = 0;
  // Takes a copy of the text and stands on its first boundary.
  virtual void SetText(const String& text) = 0;
  // The boundary, in UTF-16 units.
  virtual std::int32_t Current() const = 0;
};

class ICUBreakIterator final : public BreakIterator {
 public:
  explicit ICUBreakIterator(icu::BreakIterator* adopted);
  ~ICUBreakIterator() override;
  void Previous() override;
  void Next() override;
  bool IsValid() const override;
  void SetText(const String& text) override;
  std::int32_t Current() const override { return current_; }

 private:
  std::unique_ptr<icu::BreakIterator> iterator_;
  String text_;  // ICU reads the text in place
  std::int32_t current_ = -1;
};

// Kind 1: the word-break iterator; null for other kinds or when ICU fails.
BreakIterator* CreateBreakIterator(std::int32_t kind);

}  // namespace Processor
