/*
 * Replaces placeholders such as {0} by the argument of that index, in narrow and UTF-16 strings
 * alike. One template scans a copy of the pattern from left to right and steps over each inserted
 * text, so braces inside an argument are not expanded.
 */
#include "core/text/format_string.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <typename Char>
bool IsDigit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

// The index written in digits [begin, end). Kept at 64 bits so that a huge
// index never wraps round to a small valid one.
template <typename String>
std::uint64_t PlaceholderIndex(const String& text, std::size_t begin, std::size_t end) {
  std::string digits;
  for (std::size_t i = begin; i < end; ++i) digits.push_back(static_cast<char>(text[i]));
  // On overflow strtoull answers the largest value, which the caller's range check turns down.
  return std::strtoull(digits.c_str(), nullptr, 10);
}

template <typename String>
String Substitute(const String& pattern, const std::vector<String>& arguments) {
  using Char = typename String::value_type;
  String result = pattern;
  std::size_t search = 0;
  while ((search = result.find(Char('{'), search)) != String::npos) {
    const std::size_t first_digit = search + 1;
    // A brace without a digit stays as text: "{{0}" becomes "{" and the argument.
    if (first_digit >= result.size() || !IsDigit(result[first_digit])) {
      search = first_digit;
      continue;
    }
    std::size_t end = first_digit;
    while (end < result.size() && IsDigit(result[end])) ++end;
    if (end >= result.size() || result[end] != Char('}')) {
      // Resumes at the character that broke the placeholder, as it may open the next one: "{1{0}".
      search = end;
      continue;
    }
    const std::uint64_t index = PlaceholderIndex(result, first_digit, end);
    // An index without an argument ends the whole substitution: "{5} {0}" with one argument comes
    // back unchanged.
    if (index >= arguments.size()) break;
    const String& argument = arguments[static_cast<std::size_t>(index)];
    result.replace(search, end + 1 - search, argument);
    search += argument.size();
  }
  return result;
}

}  // namespace

std::string FormatStringA(const std::string& pattern, const std::vector<std::string>& arguments) {
  return Substitute(pattern, arguments);
}

Common::String FormatString(const Common::String& pattern,
                            const std::vector<Common::String>& arguments) {
  return Substitute(pattern, arguments);
}
