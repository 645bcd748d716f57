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

#include "log_stamp.h"
#include "setup/base/log/trace_log.h"

namespace setup_test {

// A directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/mv_setup_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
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
