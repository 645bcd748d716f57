#include "setup_base/options/options_file.h"

#include <cstdio>
#include <cstring>

#include "core/linux/safe_close.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/ui/text_output.h"

namespace {

bool IsBlankLine(const char* line) { return line[std::strspn(line, " \t\r\n\v\f")] == '\0'; }

[[noreturn]] void FailOptionsFile(const std::string& path) {
  ShowFatalMessage("%s handle error", path.c_str());
  throw ExitError(1);
}

}  // namespace

OptionsFileVector::OptionsFileVector(const std::string& programName) {
  texts_.push_back(programName);
}

void OptionsFileVector::Add(const std::string& argument) { texts_.push_back(argument); }

char** OptionsFileVector::Entries() {
  pointers_.clear();
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
  return pointers_.data();
}

OptionsFileVector ReadOptionsFile(const std::string& path, const std::string& programName) {
  TraceLog::Info("Use options file %s.", path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    TraceLog::Info("Cannot open %s.", path.c_str());
    FailOptionsFile(path);
  }
  OptionsFileVector vector(programName);
  std::size_t stored = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (stored == OptionsFileVector::kMaxArguments) {
      TraceLog::Info("Too many rows in %s, ignore rest.", path.c_str());
      break;
    }
    line[std::strcspn(line, "\n")] = '\0';
    if (IsBlankLine(line)) continue;
    vector.Add(line);
    ++stored;
  }
  SafeFClose(file);
  if (stored == 0) {
    TraceLog::Info("Empty %s specified.", path.c_str());
    FailOptionsFile(path);
  }
  return vector;
}
