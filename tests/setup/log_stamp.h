// The shape of a trace-log line, for tests that read the log of the setup program.
#pragma once

#include <cstddef>
#include <string>

namespace setup_test {

// Whether `text` starts with a trace-log time stamp "2026-12-15T10:16:14+0100:" followed
// by `rest` up to its end.
inline bool IsStampedLine(const std::string& text, const std::string& rest) {
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd+dddd:";
  const std::size_t n = sizeof kShape - 1;
  if (text.size() != n + rest.size() || text.compare(n, std::string::npos, rest) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const char k = kShape[i];
    const bool ok = k == 'd' ? (c >= '0' && c <= '9') : k == '+' ? (c == '+' || c == '-') : c == k;
    if (!ok) return false;
  }
  return true;
}

}  // namespace setup_test
