// The few string operations the shared formatter engine needs, for both
// string types of the formatter families: ICU strings (Processor::String)
// and Common::String.
#pragma once

#include <unicode/unistr.h>

#include <cstddef>
#include <string>

namespace FormatEngine {

// The engine's templates call these operations by name for either string type, so both sets must
// offer the same signatures. Lengths and positions count UTF-16 units, not characters.
inline std::size_t Length(const icu::UnicodeString& s) {
  return static_cast<std::size_t>(s.length());
}
inline char16_t UnitAt(const icu::UnicodeString& s, std::size_t i) {
  // ICU answers 0xFFFF for an index outside the string, whereas the std::u16string version below
  // does no check; keep `i` below Length(s).
  return s.charAt(static_cast<int32_t>(i));
}
inline void AppendUnit(icu::UnicodeString& s, char16_t c) { s.append(c); }
inline void AppendText(icu::UnicodeString& s, const icu::UnicodeString& t) { s.append(t); }
inline void ClearText(icu::UnicodeString& s) { s.remove(); }
// ICU pins a range that exceeds `from` to its bounds.
inline void AppendRange(icu::UnicodeString& s, const icu::UnicodeString& from, std::size_t start,
                        std::size_t length) {
  s.append(from, static_cast<int32_t>(start), static_cast<int32_t>(length));
}

inline std::size_t Length(const std::u16string& s) { return s.size(); }
inline char16_t UnitAt(const std::u16string& s, std::size_t i) { return s[i]; }
inline void AppendUnit(std::u16string& s, char16_t c) { s.push_back(c); }
inline void AppendText(std::u16string& s, const std::u16string& t) { s.append(t); }
inline void ClearText(std::u16string& s) { s.clear(); }
// Here a `start` beyond the end of `from` throws std::out_of_range, while an excessive `length` is
// cut to what is left.
inline void AppendRange(std::u16string& s, const std::u16string& from, std::size_t start,
                        std::size_t length) {
  s.append(from, start, length);
}

}  // namespace FormatEngine
