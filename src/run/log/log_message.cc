#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "core/text/escape.h"
#include "run/log/log_message_impl.h"

namespace {

// One conversion of the format, with '*' widths and precisions already taken.
struct Conversion {
  std::string directive;  // "%", flags, width, precision and length, without the conversion
  std::string length;     // "", "hh", "h", "l", "ll", "q", "L", "j", "z", "Z" or "t"
  char letter = '\0';     // '\0' when the format ended inside the conversion
  bool positional = false;
};

// A value's control characters escaped. Line feeds that end the value may stay when the
// format's own text, or the end of the line, follows it: what starts the next line then is
// the program's, not the value's (catalogue texts and command output end with one).
std::string EscapeValue(const std::string& value, bool keepFinalLineFeeds) {
  std::size_t end = value.size();
  while (keepFinalLineFeeds && end > 0 && value[end - 1] == '\n') --end;
  return EscapeControls(std::string_view(value).substr(0, end)) + value.substr(end);
}

template <typename T>
std::string Printf(const std::string& directive, T value) {
  const int needed = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (needed <= 0) return std::string();
  std::string out(static_cast<std::size_t>(needed) + 1, '\0');
  std::snprintf(out.data(), out.size(), directive.c_str(), value);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

void TakeDigits(const char*& p, std::string& directive) {
  while (*p >= '0' && *p <= '9') directive += *p++;
}

// Reads the conversion starting after its '%'; p ends behind it.
Conversion ReadConversion(const char*& p, std::va_list& args) {
  Conversion c;
  c.directive = "%";
  const char* digits = p;
  TakeDigits(p, c.directive);
  if (*p == '$' && p != digits) {
    c.positional = true;
    return c;
  }
  while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr) c.directive += *p++;
  if (*p == '*') {
    c.directive += std::to_string(va_arg(args, int));  // a negative width is the '-' flag
    ++p;
  } else {
    TakeDigits(p, c.directive);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      const int precision = va_arg(args, int);
      if (precision >= 0) c.directive += "." + std::to_string(precision);
      ++p;
    } else {
      c.directive += '.';
      TakeDigits(p, c.directive);
    }
  }
  while (*p != '\0' && std::strchr("hlLqjzZt", *p) != nullptr) c.length += *p++;
  c.directive += c.length;
  if (*p != '\0') c.letter = *p++;
  return c;
}

std::string FormatSigned(const Conversion& c, std::va_list& args) {
  const std::string directive = c.directive + c.letter;
  if (c.length == "l") return Printf(directive, va_arg(args, long));
  if (c.length == "ll" || c.length == "q" || c.length == "L") {
    return Printf(directive, va_arg(args, long long));
  }
  if (c.length == "j") return Printf(directive, va_arg(args, std::intmax_t));
  if (c.length == "z" || c.length == "Z") return Printf(directive, va_arg(args, std::ptrdiff_t));
  if (c.length == "t") return Printf(directive, va_arg(args, std::ptrdiff_t));
  return Printf(directive, va_arg(args, int));
}

std::string FormatUnsigned(const Conversion& c, std::va_list& args) {
  const std::string directive = c.directive + c.letter;
  if (c.length == "l") return Printf(directive, va_arg(args, unsigned long));
  if (c.length == "ll" || c.length == "q" || c.length == "L") {
    return Printf(directive, va_arg(args, unsigned long long));
  }
  if (c.length == "j") return Printf(directive, va_arg(args, std::uintmax_t));
  if (c.length == "z" || c.length == "Z") return Printf(directive, va_arg(args, std::size_t));
  if (c.length == "t") return Printf(directive, va_arg(args, std::size_t));
  return Printf(directive, va_arg(args, unsigned int));
}

// The text one conversion gives; false when it is not one this formatter knows.
bool Format(const Conversion& c, std::va_list& args, int savedErrno, bool formatTextFollows,
            std::string& out) {
  const std::string directive = c.directive + c.letter;
  const bool wide = c.length == "l" || c.letter == 'C' || c.letter == 'S';
  switch (c.letter) {
    case 'd':
    case 'i':
      out = FormatSigned(c, args);
      return true;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      out = FormatUnsigned(c, args);
      return true;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      out = c.length == "L" ? Printf(directive, va_arg(args, long double))
                            : Printf(directive, va_arg(args, double));
      return true;
    case 'p':
      out = Printf(directive, va_arg(args, void*));
      return true;
    case 'c':
    case 'C':
      out = EscapeValue(wide ? Printf(directive, static_cast<std::wint_t>(va_arg(args, unsigned)))
                             : Printf(directive, va_arg(args, int)),
                        formatTextFollows);
      return true;
    case 's':
    case 'S':
      out = EscapeValue(wide ? Printf(directive, va_arg(args, const wchar_t*))
                             : Printf(directive, va_arg(args, const char*)),
                        formatTextFollows);
      return true;
    case 'm':
      errno = savedErrno;
      out = EscapeValue(Printf(directive, 0), formatTextFollows);
      return true;
    case 'n':
      (void)va_arg(args, void*);  // nothing is stored through a pointer of a log call
      out.clear();
      return true;
    default:
      return false;
  }
}

// Numbered arguments (%1$s) cannot be taken one by one: the whole line is formatted and
// escaped, its own line ends too.
std::string FormatWholeEscaped(const char* format, std::va_list sizing, std::va_list writing) {
  const int needed = std::vsnprintf(nullptr, 0, format, sizing);
  if (needed <= 0) return std::string();
  std::string out(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, writing);
  out.resize(static_cast<std::size_t>(needed));
  return EscapeControls(out);
}

}  // namespace

std::string FormatLogMessage(const char* format, std::va_list args) {
  const int savedErrno = errno;
  // Local copies: a va_list parameter has decayed to a pointer and cannot be handed on
  // by reference.
  std::va_list values;
  std::va_list sizing;
  std::va_list writing;
  va_copy(values, args);
  va_copy(sizing, args);
  va_copy(writing, args);
  std::string out;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    const Conversion c = ReadConversion(p, values);
    if (c.positional) {
      errno = savedErrno;
      out = FormatWholeEscaped(format, sizing, writing);
      break;
    }
    // Another conversion right behind this one could give a line of its own after it.
    const bool formatTextFollows = *p != '%' || p[1] == '%';
    std::string text;
    if (Format(c, values, savedErrno, formatTextFollows, text)) {
      out += text;
    } else {
      out.append(start, p);  // not a conversion: written as it stands
    }
  }
  va_end(values);
  va_end(sizing);
  va_end(writing);
  errno = savedErrno;
  return out;
}
