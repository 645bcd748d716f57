/*
 * Builds display text for errors, GUIDs and durations. The error block is the involved one: Format
 * writes the message and code, AppendParameters and AppendSite add their indented lines to the
 * same string, and Format then calls itself for the cause. Narrow names and values are widened
 * byte by byte, not decoded as UTF-8. The objects hold no state between calls.
 */
#include "core/format/text/formatters.h"

#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/format/engine/span_and_style.h"
#include "core/format/text/digits.h"

namespace TextFormat {
namespace {

// Starts with the line feed, so each piece opens its own line and no piece ends with one.
constexpr char16_t kIndent[] = u"\n    ";

Common::String Widened(const char* text) {
  Common::String wide;
  for (; text != nullptr && *text != '\0'; ++text) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  }
  return wide;
}

Common::String Quoted(const Common::String& text) {
  return text.empty() ? Common::String() : u"\"" + text + u"\"";
}

Common::String ParameterValue(const Common::Error& error, const std::string& name) {
  // The lookups go from wide text to narrow text to number, and the first text found wins, even an
  // empty one, which leaves nothing after " = ". A number such as 255 gives "255 (0xFF)".
  if (const char16_t* wide = error.FindWide(name.c_str())) return Quoted(wide);
  if (const char* narrow = error.FindNarrow(name.c_str())) return Quoted(Widened(narrow));
  const auto number = static_cast<std::uint64_t>(error.FindNumber(name.c_str()));
  return DecimalText(number) + u" (0x" + HexText(number) + u")";
}

void AppendParameters(Common::String& out, const Common::Error& error) {
  const char* names = error.Names();
  if (names == nullptr) return;
  bool first = true;
  for (const char* p = names; *p != '\0';) {
    const std::size_t length = std::strcspn(p, ",");
    if (length > 0) {
      // The comma goes at the end of the previous line, because the indent that follows begins
      // with a line feed. Empty names are skipped, so "a,,b" gives two parameters and one comma.
      if (!first) out += u',';
      first = false;
      const std::string name(p, length);
      out += kIndent + Widened(name.c_str()) + u" = " + ParameterValue(error, name);
    }
    // Steps over a comma but not over the closing NUL, where the loop has to stop.
    p += length + (p[length] == ',' ? 1 : 0);
  }
}

void AppendSite(Common::String& out, const Common::Error& error) {
  if (error.Head() != nullptr && error.Function() != nullptr && error.File() != nullptr) {
    out += kIndent + Widened(error.Function()) + u" : " + Widened(error.File()) + u"(" +
           DecimalText(error.Line()) + u")";
  } else {
    out += kIndent;
    out += u"Tag: 0x" + HexText(error.SiteId());
  }
}

class ErrorFormatImpl final : public ErrorFormat {
 public:
  Common::String Format(const Common::Error& error) override {
    Common::String out = error.Message();
    const char16_t* label = GetMessageStringW(MSG_ERROR);
    out += kIndent;
    out += (label != nullptr ? label : u"") + Common::String(u": 0x") + HexText(error.Code());
    if (error.Head() != nullptr) AppendParameters(out, error);
    AppendSite(out, error);
    const Common::Error cause = error.Reason();
    // The recursion ends at a cause without a head or with code 0. Causes further down the chain
    // are then not written either.
    if (cause.Head() != nullptr && cause.Code() != 0) out += u"\n" + Format(cause);
    return out;
  }
};

class GuidFormatImpl final : public GuidFormat {
 public:
  Common::String Format(const Common::Guid& guid) override {
    return Widened(Common::Guid::ToString(guid).c_str());
  }
};

class TimeSpanFormatImpl final : public TimeSpanFormat {
 public:
  Common::String Format(std::uint32_t milliseconds, bool with_milliseconds) override {
    return FormatEngine::TimeSpanText(milliseconds, with_milliseconds,
                                      FormatEngine::TimeSpanForm::kPlain);
  }
};

}  // namespace

ErrorFormat::~ErrorFormat() = default;
GuidFormat::~GuidFormat() = default;
TimeSpanFormat::~TimeSpanFormat() = default;

ErrorFormat* CreateErrorFormat() { return new ErrorFormatImpl(); }
GuidFormat* CreateGuidFormat() { return new GuidFormatImpl(); }
TimeSpanFormat* CreateTimeSpanFormat() { return new TimeSpanFormatImpl(); }

}  // namespace TextFormat
