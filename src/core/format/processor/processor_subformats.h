// The named subformats of the processor message formatter and its default
// subformat. The formatter registers one of each (see message_format.cc);
// they keep caches between placeholders, so they belong to one formatter.
#pragma once

#include <memory>
#include <string_view>

#include "core/format/processor/date_format.h"
#include "core/format/processor/processor_message_format.h"
#include "core/format/processor/processor_number_format.h"
#include "core/format/processor/processor_size_format.h"

namespace Processor {

// "{0}": renders by the argument's type.
class SubformatSimple final : public SubformatBase {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;

 private:
  void AppendInterface(const Variant& argument, String& out);
  std::unique_ptr<NumberFormat> number_;
  std::unique_ptr<DateFormat> date_;
};

// Style "integer" (an ICU pattern in the extra field), "hex", "simple" or the
// locale's ICU format.
class SubformatNumber final : public SubformatBase {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;

 private:
  std::unique_ptr<NumberFormat> locale_format_;  // made at first use, kept
};

// Style "bytes", "KB", "MB", "GB", "TB" or the automatic unit.
class SubformatSize final : public SubformatBase {
 public:
  SubformatSize();
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;

 private:
  std::unique_ptr<SizeFormat> size_;  // its ICU formats are made at first use
};

// "date", "time", "date_time": style "medium", "long", "full" or short.
class SubformatDate final : public SubformatBase {
 public:
  explicit SubformatDate(std::int32_t kind) : kind_(kind) {}
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;

 private:
  std::int32_t kind_;
  std::unique_ptr<DateFormat> format_;
  std::int32_t style_index_ = 0;
};

// Milliseconds as "HH:MM:SS".
class SubformatTimeSpan final : public SubformatBase {
 public:
  SubformatTimeSpan();
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;

 private:
  std::unique_ptr<TimeSpanFormat> format_;
};

// "0#none|0<{0} files": the first case whose limit relation holds.
class SubformatChoice : public SubformatBase {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;
  // Tests one case; on a match appends its text (also an empty one) and answers true.
  virtual bool Match(const Variant& argument, String& out, const String& limit,
                     const String& relation, const String& text);

 protected:
  // The limit text's leading number, truncated to a 32-bit integer (0 for none).
  std::int32_t ReadLimit(const String& limit);

 private:
  std::unique_ptr<NumberFormat> number_;
};

// "0#file|1#files": the case whose limit is the plural form of the value in
// the UI language; the last case's text when none is.
class SubformatConcord final : public SubformatChoice {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;
  bool Match(const Variant& argument, String& out, const String& limit, const String& relation,
             const String& text) override;

 private:
  std::int32_t form_ = 0;
  String fallback_;
};

// Cuts a text at a word boundary to the style's length, with "...".
class SubformatEllipsis final : public SubformatBase {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;
};

// Replaces middle components of a path by "..." to reach the style's length.
class SubformatPathEllipsis final : public SubformatBase {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;
};

// Style "full", "code", "tag", "message" or "field" (parameter in the extra field).
class SubformatError final : public SubformatBase {
 public:
  std::int32_t Format(const Variant& argument, String& out, const Segments& segments) override;
};

// Exact comparison of a style field with a word, without making a string of it.
inline bool IsWord(const String& text, std::u16string_view word) {
  return text.length() == static_cast<std::int32_t>(word.size()) &&
         text.compare(0, text.length(), word.data(), 0, static_cast<std::int32_t>(word.size())) ==
             0;
}

// A field read as the C library's atoi reads it (white space, a sign, decimal
// digits; no digits give 0). Very long digit runs stop growing.
std::int64_t AtoiField(const String& field);

// The numeric value of an argument for choices: numbers as they are, a string
// by its length, a boolean by its byte; 0 after an assertion for the rest.
double ChoiceValue(const Variant& argument);

}  // namespace Processor
