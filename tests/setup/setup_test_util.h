// Helpers of the setup tests: a private temporary directory, whole-file reads and a trace
// log captured in memory for the length of one test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "setup/log_stamp.h"
#include "setup_base/log/trace_log.h"
#include "support/scoped_temp_dir.h"

namespace setup_test {

using ::TempDir;

inline std::string ReadWhole(const std::string& path) { return ReadFileText(path); }
inline void WriteWhole(const std::string& path, const std::string& text) {
  WriteFileText(path, text);
}

// Attaches a temporary file as the trace log; the level and the previous file come back
// when the object goes.
class CapturedLog {
 public:
  explicit CapturedLog(int level = 2) : file_(std::tmpfile()), level_(TraceLog::Level()) {
    TraceLog::SetFile(file_);
    TraceLog::SetLevel(level);
  }
  ~CapturedLog() {
    TraceLog::SetFile(nullptr);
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
  int level_;
};

}  // namespace setup_test
