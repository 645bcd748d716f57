// The default and the named subformats of the TextFormat formatter. The
// formatter holds one of each and registers the named ones (see
// message_format.cc); each makes its formatter objects at first use and
// keeps them, so a subformat belongs to one formatter and one thread.
#pragma once

#include <memory>

#include "core/format/text/formatters.h"
#include "core/format/text/interfaces.h"
#include "core/format/text/text_number_format.h"
#include "core/format/text/text_size_format.h"
#include "core/time/time_format.h"

namespace TextFormat {

// "{0}": numbers by ICU, texts as they are, dates as a short date with a
// medium time, errors as their block, GUIDs as their text.
class SimpleSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;

 private:
  std::unique_ptr<NumberFormatIcu> number_;
  std::unique_ptr<Common::TimeFormat> time_;
  std::unique_ptr<ErrorFormat> error_;
  std::unique_ptr<GuidFormat> guid_;
};

// "number": style "integer" (an ICU pattern in the extra field), "hex",
// "simple" (plain digits) or the locale's ICU format.
class NumberSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;

 private:
  std::unique_ptr<NumberFormatIcu> number_;
};

// "size": style "bytes", "KB", "MB", "GB", "TB" or empty for the automatic unit.
class SizeSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;

 private:
  std::unique_ptr<SizeFormat> size_;
};

// "date" (kind 0), "time" (1), "date_time" (2): style "short", "long" or "full".
class TimeSubformat final : public Subformat {
 public:
  explicit TimeSubformat(std::int32_t kind) : kind_(kind) {}
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;

 private:
  std::int32_t kind_;
  std::int32_t style_index_ = 0;
  std::unique_ptr<Common::TimeFormat> format_;  // made for style_index_
};

// "time_span": milliseconds (low 32 bits) as hours:minutes:seconds.
class TimeSpanSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;

 private:
  std::unique_ptr<TimeSpanFormat> format_;
};

// "choice": '0#no files|0<{0} files', the first case whose relation to its
// limit holds; a text argument counts by its length.
class ChoiceSubformat : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;
  // Tests one case; on a match appends its text (also an empty one) and
  // answers true.
  virtual bool EvaluateCase(Common::String& out, const Argument& argument,
                            const Common::String& limit, const Common::String& relation,
                            const Common::String& text);

 protected:
  // Reads the style case by case; true when a case matched.
  bool ReadCases(Common::String& out, const Argument& argument, const Parts& parts);
};

// "concord": '0#file|1#files', the case whose limit is the plural category of
// the value in the UI language; the last case's text when none is.
class ConcordSubformat final : public ChoiceSubformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;
  bool EvaluateCase(Common::String& out, const Argument& argument, const Common::String& limit,
                    const Common::String& relation, const Common::String& text) override;

 private:
  std::int32_t category_ = 0;
  Common::String fallback_;
};

// "ellipsis": cuts a text at a word boundary to the style's width with
// "..."; a negative width also fills the whole output with blanks to it.
class EllipsisSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;
};

// "path_ellipsis": shortens a path in its middle to the style's width.
class PathEllipsisSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;
};

// "error": the error block of an error argument.
class ErrorSubformat final : public Subformat {
 public:
  void Format(Common::String& out, const Argument& argument, const Parts& parts) override;

 private:
  std::unique_ptr<ErrorFormat> format_;
};

// A numeric argument (tags 0 to 2) through the number formatter.
Common::String NumberText(NumberFormat& number, const Argument& argument);

}  // namespace TextFormat
