/*
 * Turns an error and the chain of reasons behind it into readable text. ErrorFullText puts one
 * block together from the header, the parameters and the site line, then calls itself for the
 * reason, so the outermost error comes first. The "error" subformat offers the same pieces singly,
 * chosen by the placeholder's style. Plain numbers go straight to NumberFormatHEX, while the site
 * line and the "code" and "tag" styles run a message formatter of their own. The functions share
 * no state, and an error without a head record is tested for before its message or parameters are
 * read.
 */
#include "core/format/processor/error_format.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/format/processor/processor_number_format.h"
#include "core/format/processor/processor_subformats.h"
#include "core/processor/file_error_text.h"

namespace Processor {
namespace {

constexpr std::uint32_t kFileFacility = 4;
constexpr char16_t kIndent[] = u"\n    ";

// The minimum of 0 digits means no padding: 7 gives "7", and 0 still gives "0".
String Hex(std::uint64_t value) {
  String out;
  NumberFormatHEX(16).Format(out, Variant(value), 0);
  return out;
}

String Decimal(std::uint64_t value) {
  String out;
  NumberFormatHEX(10).Format(out, Variant(value), 0);
  return out;
}

// 8-bit text through ICU's default converter.
String DecodeDefault(const char* text) { return String(icu::UnicodeString(text, -1, nullptr)); }

String Quoted(const String& text, bool quoted) {
  if (!quoted) return text;
  String out(u'"');
  out.append(text).append(u'"');
  return out;
}

// Splits the comma-separated names and drops empty ones, so "path,,mode" lists two parameters.
// They are collected first because the comma after a value depends on whether another name
// follows.
void AppendParameters(String& out, const Common::Error& error) {
  const char* names = error.Names();
  if (names == nullptr) return;
  std::vector<std::string> list;
  for (const char* p = names; *p != '\0';) {
    const char* comma = std::strchr(p, ',');
    const std::size_t length =
        comma != nullptr ? static_cast<std::size_t>(comma - p) : std::strlen(p);
    if (length > 0) list.emplace_back(p, length);
    // Without a comma, p lands on the terminating NUL and the loop ends; stepping one further
    // would read past the string.
    p += length + (comma != nullptr ? 1 : 0);
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    out.append(kIndent).append(String(list[i].c_str())).append(u" = ");
    out.append(ErrorParameterText(error, list[i].c_str(), true));
    if (i + 1 < list.size()) out.append(u',');
  }
}

String SiteLine(const Common::Error& error) {
  const Variant arguments[] = {Variant(String(error.File())), Variant(String(error.Function())),
                               Variant(error.Line())};
  return FormatMessage(u"\n    {0} : {1}({2})", arguments, 3);
}

}  // namespace

ErrorFormat::~ErrorFormat() = default;

std::int32_t ErrorFormatImpl::Format(String& out, const Common::Error& error) {
  out = ErrorFullText(error);
  return out.length();
}

String ErrorMessageText(const Common::Error& error) {
  if (error.Head() == nullptr) return String();
  String text(error.Message());
  // The upper 16 bits of the code select the facility: 0x40007 >> 16 is 4, so an empty message is
  // replaced by the file layer's text.
  if (text.isEmpty() && (error.Code() >> 16) == kFileFacility) text = FileErrorText(error);
  return text;
}

String ErrorHeaderText(const Common::Error& error) {
  String out = ErrorMessageText(error);
  out.append(u"\n\n    ").append(CatalogueString(MSG_ERROR_CODE_LABEL)).append(u"0x");
  out.append(Hex(error.Code()));
  return out;
}

String ErrorParameterText(const Common::Error& error, const char* name, bool quoted) {
  if (error.Head() != nullptr) {
    // A wide text is looked for first, then a narrow one, and the number comes last. An empty text
    // gives an empty result without quotation marks, even when they are asked for. Without a head
    // record the number is 0, which reads "0 (0x0)"; 255 reads "255 (0xFF)".
    if (const char16_t* wide = error.FindWide(name)) {
      return *wide == u'\0' ? String() : Quoted(String(wide), quoted);
    }
    if (const char* narrow = error.FindNarrow(name)) {
      return *narrow == '\0' ? String() : Quoted(DecodeDefault(narrow), quoted);
    }
  }
  const auto bits =
      static_cast<std::uint64_t>(error.Head() != nullptr ? error.FindNumber(name) : 0);
  String out = Decimal(bits);
  out.append(u" (0x").append(Hex(bits)).append(u')');
  return out;
}

String ErrorFullText(const Common::Error& error) {
  String out = ErrorHeaderText(error);
  if (error.Head() != nullptr) AppendParameters(out, error);
  out.append(SiteLine(error));
  const Common::Error reason = error.Reason();
  // The chain ends at a reason that has no head record or whose code is 0.
  if (reason.Head() != nullptr && reason.Code() != 0) {
    out.append(u'\n').append(ErrorFullText(reason));
  }
  // The text ends at the first NUL character; one in this error's own part therefore drops the
  // reasons after it too.
  const std::int32_t nul = out.indexOf(u'\0');
  if (nul >= 0) out.truncate(nul);
  return out;
}

std::int32_t SubformatError::Format(const Variant& argument, String& out,
                                    const Segments& segments) {
  if (argument.GetType() != Variant::TError) {
    MV_SAFE_ASSERT_AT("a->GetType() == Variant::TError", "processor/format/form_err");
  }
  argument.CheckType(Variant::TError);
  const Common::Error error = argument.ErrorValue();
  const String& style = segments[SEGMENT_STYLE];
  if (IsWord(style, u"full")) {
    out.append(ErrorFullText(error));
  } else if (IsWord(style, u"code") || IsWord(style, u"tag")) {
    // Format appends, so the text already in `out` stays in front of the number. Hex would first
    // need a string of its own, because it sets its result.
    const Variant value = IsWord(style, u"code") ? Variant(error.Code()) : Variant(error.SiteId());
    std::unique_ptr<MessageFormat> format(CreateMessageFormat());
    format->Format(out, u"0x{0,number,hex}", &value, 1);
  } else if (IsWord(style, u"message")) {
    out.append(ErrorMessageText(error));
  } else if (IsWord(style, u"field")) {
    // Parameter names are narrow, so the low byte of each unit is kept, which leaves ASCII names
    // unchanged: "{0,error,field,path}" looks up "path" and appends its value without quotation
    // marks. A style that matches no branch appends nothing.
    std::string name;
    const String& field = segments[SEGMENT_EXTRA];
    for (std::int32_t i = 0; i < field.length(); ++i) {
      name.push_back(static_cast<char>(field.charAt(i) & 0xFF));
    }
    out.append(ErrorParameterText(error, name.c_str(), false));
  }
  return out.length();
}

}  // namespace Processor
