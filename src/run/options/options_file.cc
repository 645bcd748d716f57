#include "run/options/options_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/linux/safe_open.h"
#include "run/log/trace_log.h"
#include "run/options/option_scan.h"

namespace {

bool IsBlankLine(const char* line) { return line[std::strspn(line, " \t\r\n\v\f")] == '\0'; }

}  // namespace

OptionsFileError::OptionsFileError(const std::string& path) {
  descr_ = NewBuffer();
  std::snprintf(descr_.get(), kMessageCapacity, "%s handle error", path.c_str());
}

ArgumentVector::ArgumentVector(const std::string& programName) { texts_.push_back(programName); }

ArgumentVector::ArgumentVector(int count, char** entries) {
  for (int i = 0; i < count; ++i) texts_.emplace_back(entries[i] != nullptr ? entries[i] : "");
}

void ArgumentVector::Add(const std::string& argument) { texts_.push_back(argument); }

char** ArgumentVector::Entries() {
  pointers_.clear();
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
  return pointers_.data();
}

namespace {

// The arguments of the file's text, as many as are taken; `tooMany` when lines were left.
std::vector<std::string> ArgumentLines(const std::string& content, bool& tooMany) {
  std::vector<std::string> lines;
  tooMany = false;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = std::min(content.find('\n', start), content.size());
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    if (lines.size() == OptionsFileVector::kMaxArguments) {
      tooMany = true;
      break;
    }
    if (!IsBlankLine(line.c_str())) lines.push_back(line);
  }
  return lines;
}

// Why a file could not be read, for the trace log.
std::string ReadFailure(int error) {
  if (error == EINVAL) return "it is not a regular file";
  if (error == EFBIG) return "it is larger than 1 MiB";
  return std::strerror(error);
}

}  // namespace

bool OptionsFileAwaitsSecretValue(const std::string& path) {
  std::string content;
  if (ReadSmallRegularFile(path, OptionsFileVector::kMaxFileSize, content) != 0) return false;
  bool tooMany = false;
  OptionsFileVector vector("");
  for (const std::string& line : ArgumentLines(content, tooMany)) vector.Add(line);
  return EndsAwaitingSecretValue(vector.Count(), vector.Entries());
}

OptionsFileVector ReadOptionsFile(const std::string& path, const std::string& programName) {
  TraceLog::Info("Use options file %s.", path.c_str());
  // Read whole: a FIFO or a device given as the file would block the run or feed it without
  // end, and a file of a mebibyte holds far more than 98 arguments of any use.
  std::string content;
  if (const int error = ReadSmallRegularFile(path, OptionsFileVector::kMaxFileSize, content)) {
    TraceLog::Info("Cannot open %s. Reason: %s.", path.c_str(), ReadFailure(error).c_str());
    throw OptionsFileError(path);
  }
  bool tooMany = false;
  const std::vector<std::string> lines = ArgumentLines(content, tooMany);
  if (tooMany) TraceLog::Info("Too many rows in %s, ignore rest.", path.c_str());
  if (lines.empty()) {
    TraceLog::Info("Empty %s specified. Reason: %s.", path.c_str(),
                   content.empty() ? "it is empty" : "it holds only blank lines");
    throw OptionsFileError(path);
  }
  OptionsFileVector vector(programName);
  for (const std::string& line : lines) vector.Add(line);
  return vector;
}
