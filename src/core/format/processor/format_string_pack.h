// FormatString with its arguments given one by one: UTF-16 arguments are
// copied, narrow ones decoded from UTF-8 (null: empty), then "{N}" is
// replaced as FormatString does.
//
//   FormatStringPack(u"{0} of {1}", "3", std::u16string(u"7")) == u"3 of 7"
#pragma once

#include <string>
#include <vector>

#include "core/text/format_string.h"
#include "core/text/utf.h"

namespace FormatPackDetail {
inline Common::String ToArgument(const Common::String& text) { return text; }
inline Common::String ToArgument(const char16_t* text) {
  return text != nullptr ? Common::String(text) : Common::String();
}
inline Common::String ToArgument(const char* text) {
  Common::String out;
  if (text != nullptr) Utf8ToUtf16(out, text, kNoLimit);
  return out;
}
inline Common::String ToArgument(const std::string& text) { return ToArgument(text.c_str()); }
}  // namespace FormatPackDetail

template <class... Args>
Common::String FormatStringPack(const Common::String& pattern, const Args&... args) {
  std::vector<Common::String> arguments;
  arguments.reserve(sizeof...(args));
  (arguments.push_back(FormatPackDetail::ToArgument(args)), ...);
  return FormatString(pattern, arguments);
}

// The two instances the program calls: the security layer's (narrow arguments)
// and the cloud account client's (UTF-16 arguments).
Common::String FormatStringA2(const Common::String& pattern, const char* first, const char* second);
Common::String FormatString2(const Common::String& pattern, const Common::String& first,
                             const Common::String& second);
