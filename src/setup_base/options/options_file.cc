/*
 * Turns an options file into an argument vector laid out like argv: the program name, then one
 * argument for each line that is not blank. ReadOptionsFile loads the content, splits it at line
 * feeds and leaves with an ExitError when the file cannot be read or yields no argument.
 * ArgumentVector owns the texts, and Entries derives the pointer array from them on demand.
 */
#include "setup_base/options/options_file.h"

#include <algorithm>
#include <cstring>

#include "files/linux/safe_open.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/ui/text_output.h"

namespace {

// Carriage return counts as blank, so the empty lines of a file with CRLF line ends are skipped
// too.
bool IsBlankLine(const char* line) { return line[std::strspn(line, " \t\r\n\v\f")] == '\0'; }

[[noreturn]] void FailOptionsFile(const std::string& path) {
  ShowFatalMessage("%s handle error", path.c_str());
  throw ExitError(1);
}

}  // namespace

ArgumentVector::ArgumentVector(const std::string& programName) { texts_.push_back(programName); }

ArgumentVector::ArgumentVector(int count, char** entries) {
  // A null entry becomes an empty text, which keeps the later arguments at their positions.
  for (int i = 0; i < count; ++i) texts_.emplace_back(entries[i] != nullptr ? entries[i] : "");
}

void ArgumentVector::Add(const std::string& argument) { texts_.push_back(argument); }

// Rebuilt at each call to take in arguments added since, so an array from an earlier call must no
// longer be used. The pointers lead into the stored texts, and changes made through them stay.
char** ArgumentVector::Entries() {
  pointers_.clear();
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
  return pointers_.data();
}

OptionsFileVector ReadOptionsFile(const std::string& path, const std::string& programName) {
  TraceLog::Info("Use options file %s.", path.c_str());
  // Read whole: a FIFO or a device given as the file would block the run or feed it without
  // end, and a file of a mebibyte holds far more than 98 arguments of any use.
  std::string content;
  if (ReadSmallRegularFile(path, OptionsFileVector::kMaxFileSize, content) != 0) {
    TraceLog::Info("Cannot open %s.", path.c_str());
    FailOptionsFile(path);
  }
  OptionsFileVector vector(programName);
  std::size_t stored = 0;
  for (std::size_t start = 0; start < content.size();) {
    // Without a final line feed find returns npos, which min turns into the content size. For
    // "a\nb" the ends are 1 and 3, then start becomes 4 and the loop stops.
    const std::size_t end = std::min(content.find('\n', start), content.size());
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    // Tested before the blank check, so at the limit any further line, even a blank one, ends the
    // reading.
    if (stored == OptionsFileVector::kMaxArguments) {
      TraceLog::Info("Too many rows in %s, ignore rest.", path.c_str());
      break;
    }
    if (IsBlankLine(line.c_str())) continue;
    vector.Add(line);
    ++stored;
  }
  if (stored == 0) {
    TraceLog::Info("Empty %s specified.", path.c_str());
    FailOptionsFile(path);
  }
  return vector;
}
