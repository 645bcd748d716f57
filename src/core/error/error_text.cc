// The text form of an error chain: one line per detail, labels from the
// active catalogue so that the text follows the UI language.

#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/error/error_record.h"
#include "core/text/utf.h"

namespace Common {
namespace {

// Starts a detail line below the first one; AppendIndented also uses it, so that text with several
// lines keeps the bar.
constexpr char16_t kLineBreak[] = u"\n| ";

// A catalogue label; the English word should no catalogue be active.
const char16_t* Label(MessageId id, const char16_t* english) {
  const char16_t* text = GetMessageStringW(id);
  return text != nullptr ? text : english;
}

// Collects digits from the lowest four bits up and writes them back in reverse, without padding:
// 0xFFF2 gives "0xfff2". The do loop runs once even for 0, which gives "0x0"; 16 digits are enough
// for 64 bits.
void AppendHex(Common::String& out, std::uint64_t value) {
  char16_t digits[16];
  int count = 0;
  do {
    digits[count++] = u"0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out += u"0x";
  while (count > 0) out.push_back(digits[--count]);
}

void AppendDecimal(Common::String& out, std::uint32_t value) {
  const std::string digits = std::to_string(value);
  out.append(digits.begin(), digits.end());
}

// Each byte becomes one unit (file and function names, parameter names).
void AppendBytes(Common::String& out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
}

// Appends `text` with every line feed continued as "\n| ".
void AppendIndented(Common::String& out, const Common::String& text) {
  // "a\nb" comes out as "a\n| b"; other units pass unchanged.
  for (char16_t c : text) {
    if (c == u'\n')
      out += kLineBreak;
    else
      out.push_back(c);
  }
}

// The order matters: UTF-16 text first, then 8-bit text converted from UTF-8, and the number as
// the last resort. A name with neither text is therefore shown in hex, and a negative number as
// its two's complement, so -1 reads 0xffffffffffffffff.
Common::String ParameterValue(const ErrorRecord* record, const char* name) {
  if (const char16_t* wide = record->ops->FindWide(record, name)) return Common::String(wide);
  if (const char* narrow = record->ops->FindNarrow(record, name)) {
    Common::String converted;
    Utf8ToUtf16(converted, narrow, kNoLimit);
    return converted;
  }
  Common::String number;
  AppendHex(number, static_cast<std::uint64_t>(record->ops->FindNumber(record, name)));
  return number;
}

// Splits the record's comma-separated name list and looks up each piece by name. Empty pieces are
// dropped, so "a,,b" gives two lines; a null list gives none.
void AppendParameters(Common::String& out, const ErrorRecord* record) {
  const char* names = record->ops->Names(record);
  if (names == nullptr) return;
  std::string name;
  for (const char* piece = names;; ++piece) {
    if (*piece != ',' && *piece != '\0') {
      name.push_back(*piece);
      continue;
    }
    if (!name.empty()) {
      out += kLineBreak;
      AppendBytes(out, name.data(), name.size());
      out += u": ";
      AppendIndented(out, ParameterValue(record, name.c_str()));
      name.clear();
    }
    // Tested only after the piece has been written, because the last name ends at the terminator
    // and not at a comma.
    if (*piece == '\0') break;
  }
}

// Writes one record without a trailing line break. A cause starts with its own break, while the
// head starts the whole text.
void AppendRecord(Common::String& out, const ErrorRecord* record, bool head) {
  if (head) {
    out += Label(MSG_ERROR, u"Error");
  } else {
    out += kLineBreak;
    out += Label(MSG_ERROR_CAUSE, u"error");
  }
  out += u' ';
  AppendHex(out, record->code);
  Common::String text;
  record->ops->Text(record, text);
  if (!text.empty()) {
    out += u": ";
    AppendIndented(out, text);
  }
  out += kLineBreak;
  out += Label(MSG_ERROR_LINE, u"line");
  out += u": ";
  // This is the site id in hex; the source line number follows the file name below, in decimal.
  AppendHex(out, record->site_id);
  if (record->file != nullptr) {
    out += kLineBreak;
    out += Label(MSG_ERROR_FILE, u"file");
    out += u": ";
    AppendBytes(out, record->file, std::strlen(record->file));
    out += u':';
    AppendDecimal(out, record->line);
  }
  if (record->function != nullptr) {
    out += kLineBreak;
    out += Label(MSG_ERROR_FUNCTION, u"function");
    out += u": ";
    AppendBytes(out, record->function, std::strlen(record->function));
  }
  AppendParameters(out, record);
}

}  // namespace

// Writes the head, then follows the `next` links down the reasons. The walk ends at a null link or
// at a reason with code 0, which is not written, nor is anything behind it.
Common::String Error::GetText() const {
  if (!Failed()) return Common::String(Label(MSG_SUCCESS, u"Success"));
  Common::String out;
  AppendRecord(out, head_, true);
  for (const ErrorRecord* record = head_->next; record != nullptr && record->code != 0;
       record = record->next) {
    // Together with the break that AppendRecord puts before a cause, this leaves a line with only
    // "|" between two records.
    out += u"\n|";
    AppendRecord(out, record, false);
  }
  return out;
}

}  // namespace Common
