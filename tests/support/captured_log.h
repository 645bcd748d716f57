// The setup program's trace log captured in memory for the length of one test, and the
// shape of a trace-log line for tests that read the log of a run.
//
//   test_support::CapturedLog log;
//   TraceLog::Info("Step %d", 3);
//   EXPECT_TRUE(test_support::IsStampedLine(FirstLine(log.Text()), "Step 3"));
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "run/log/trace_log.h"

namespace test_support {

// Attaches a temporary file as the trace log; the level and the previous file (another
// capture's, say) come back when the object goes.
class CapturedLog {
 public:
  explicit CapturedLog(int level = 2)
      : file_(std::tmpfile()), previous_(TraceLog::File()), level_(TraceLog::Level()) {
    TraceLog::SetFile(file_);
    TraceLog::SetLevel(level);
  }
  ~CapturedLog() {
    TraceLog::SetFile(previous_);
    TraceLog::SetLevel(level_);
    std::fclose(file_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::string Text() const {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* file_;
  std::FILE* previous_;
  int level_;
};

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

}  // namespace test_support
