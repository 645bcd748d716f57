#include "run/operator/plain_lines.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/base/run_value.h"

namespace Setup {
namespace {

// A line printed without its line break: the text it began with and which line it is.
struct OpenLine {
  std::string text;
  std::uint64_t id = 0;
};

struct PlainLines {
  std::mutex mutex;
  std::uint64_t lastId = 0;
  std::uint64_t open = 0;  // the line standard output was left in; 0: none
  std::vector<OpenLine> statuses;
  OpenLine progress;
};

PlainLines& Lines() {
  static auto* lines = new PlainLines;  // used until the process ends
  return *lines;
}

const Common::RunValue kLines([] {
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  lines.open = 0;
  lines.statuses.clear();
  lines.progress = {};
});

void Write(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

void EndOpenLine(PlainLines& lines) {
  if (lines.open == 0) return;
  Write(stdout, "\n");
  lines.open = 0;
}

// The text on a line of its own, left open: which line it is.
std::uint64_t StartLine(PlainLines& lines, const std::string& text) {
  EndOpenLine(lines);
  Write(stdout, text);
  lines.open = ++lines.lastId;
  return lines.open;
}

// `last` and a line break on the line when it is still the open one; false when it is not.
bool EndLine(PlainLines& lines, std::uint64_t id, const std::string& last) {
  if (id == 0 || lines.open != id) return false;
  Write(stdout, last + "\n");
  lines.open = 0;
  return true;
}

}  // namespace

void PrintPlain(Stream stream, const std::string& text) {
  if (text.empty()) return;  // nothing to stand on a line of its own
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  EndOpenLine(lines);
  Write(stream == Stream::kError ? stderr : stdout, text);
}

void OpenStatusLine(const std::string& text) {
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  lines.statuses.push_back({text, 0});
  lines.statuses.back().id = StartLine(lines, text);
}

void CloseStatusLine(bool succeeded) {
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  OpenLine status;
  if (!lines.statuses.empty()) {
    status = std::move(lines.statuses.back());
    lines.statuses.pop_back();
  }
  const std::string last = succeeded ? "Done" : "";
  if (EndLine(lines, status.id, last) || !succeeded) return;
  // Something ended the line on the way: the step's text again, with its outcome.
  EndLine(lines, StartLine(lines, status.text), last);
}

void StartProgressLine(const std::string& text) {
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  lines.progress = {text, StartLine(lines, text)};
}

void ExtendProgressLine(const std::string& more) {
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  if (lines.progress.id != 0 && lines.open == lines.progress.id) {
    Write(stdout, more);
    return;
  }
  lines.progress.id = StartLine(lines, lines.progress.text + more);
}

void EndProgressLine(const std::string& last) {
  PlainLines& lines = Lines();
  const std::lock_guard<std::mutex> hold(lines.mutex);
  const std::uint64_t id = lines.progress.id;
  lines.progress = {};
  if (EndLine(lines, id, last)) return;
  EndOpenLine(lines);
  Write(stdout, last + "\n");
}

}  // namespace Setup
