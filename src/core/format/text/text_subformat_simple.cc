// The default subformat and the "error" subformat.
#include "core/diag/safe_assert.h"
#include "core/format/text/text_subformats.h"

namespace TextFormat {

// The style is not read. Each kind of argument makes just the formatter it needs, so a message
// with texts alone creates none.
void SimpleSubformat::Format(Common::String& out, const Argument& argument, const Parts&) {
  switch (argument.GetTag()) {
    case Argument::kDouble:
    case Argument::kSigned:
    case Argument::kUnsigned:
      if (number_ == nullptr) number_.reset(CreateNumberFormatIcu());
      out += NumberText(*number_, argument);
      break;
    case Argument::kText:
      out += argument.Text();
      break;
    case Argument::kDatetime: {
      // The same numbers as in TimeSubformat: style 0 is "short" and kind 2 is "date_time".
      if (time_ == nullptr) time_.reset(Common::CreateTimeFormat(0, 2));
      // A string of its own keeps the time formatter away from what out already holds.
      Common::String text;
      time_->Format(argument.Datetime(), text);
      out += text;
      break;
    }
    case Argument::kError:
      if (error_ == nullptr) error_.reset(CreateErrorFormat());
      out += error_->Format(argument.ErrorValue());
      break;
    case Argument::kGuid:
      if (guid_ == nullptr) guid_.reset(CreateGuidFormat());
      out += guid_->Format(argument.Guid());
      break;
  }
}

void ErrorSubformat::Format(Common::String& out, const Argument& argument, const Parts&) {
  // Any other argument fails the check and leaves the output as it was, where the default
  // subformat would have shown it.
  if (argument.GetTag() != Argument::kError) {
    MV_SAFE_ASSERT_AT("false", "text_format/error_subformat");
    return;
  }
  if (format_ == nullptr) format_.reset(CreateErrorFormat());
  out += format_->Format(argument.ErrorValue());
}

}  // namespace TextFormat
