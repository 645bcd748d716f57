#include "run/log/trace_log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/base/run_value.h"
#include "core/error/error.h"
#include "core/text/escape.h"
#include "core/text/utf.h"
#include "run/log/log_message_impl.h"

namespace {

std::FILE* g_file = nullptr;
int g_level = 2;
// The file stays: it is where the lines of every run go until another is set.
const Common::RunValue kLevel([] { g_level = 2; });

}  // namespace

void TraceLog::SetFile(std::FILE* file) {
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  g_file = file;
}

std::FILE* TraceLog::File() { return g_file; }
void TraceLog::SetLevel(int level) { g_level = level; }
int TraceLog::Level() { return g_level; }

namespace {

void WriteLine(std::FILE* file, const std::string& message) {
  char stamp[128];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(stamp, sizeof stamp, "%FT%T%z", &local) == 0) {
    stamp[0] = '\0';
  }
  // One line at a time: a line of another thread (a wait's watcher) never lands inside it.
  flockfile(file);
  std::fprintf(file, "%s:", stamp);
  std::fwrite(message.data(), 1, message.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
  funlockfile(file);
}

}  // namespace

void TraceLog::VPrint(const char* format, std::va_list args) {
  std::FILE* file = g_file;
  if (file == nullptr || format == nullptr) return;
  // Values come from outside (arguments, paths, command output): their control characters
  // are escaped, so that no value can start a line that looks like an event of its own.
  WriteLine(file, FormatLogMessage(format, args));
}

void TraceLog::PrintV(int minimum, const char* format, std::va_list args) {
  if (g_file == nullptr || g_level < minimum) return;
  VPrint(format, args);
}

#define MV_TRACE_AT(minimum)         \
  do {                               \
    std::va_list args;               \
    va_start(args, format);          \
    PrintV((minimum), format, args); \
    va_end(args);                    \
  } while (false)

void TraceLog::Error(const char* format, ...) { MV_TRACE_AT(0); }
void TraceLog::Warning(const char* format, ...) { MV_TRACE_AT(1); }
void TraceLog::Info(const char* format, ...) { MV_TRACE_AT(2); }
void TraceLog::Debug(const char* format, ...) { MV_TRACE_AT(3); }

#undef MV_TRACE_AT

void TraceLog::Write(int minimum, const void* bytes, std::size_t length) {
  std::FILE* file = g_file;
  if (file == nullptr || g_level < minimum || bytes == nullptr) return;
  std::fwrite(bytes, 1, length, file);
  std::fflush(file);
}

void TraceLog::CopyFile(std::FILE* stream) {
  if (stream == nullptr) return;
  const CapturedOutput output = ReadCapturedOutput(stream);
  Write(2, output.head.data(), output.head.size());
  if (output.leftOut == 0) return;
  const bool atLineStart = output.head.empty() || output.head.back() == '\n';
  const std::string line = (atLineStart ? "" : "\n") + LeftOutLine(output.leftOut);
  Write(2, line.data(), line.size());
  Write(2, output.tail.data(), output.tail.size());
}

void TraceLog::ErrorDump(const Common::Error& error) {
  if (g_file == nullptr || g_level < 0) return;
  std::string text;
  try {
    const Common::String wide = error.GetText();
    Utf16ToUtf8(text, wide.c_str(), wide.size());
  } catch (...) {
    text = "(the error text cannot be rendered)";
  }
  // The text is one line per detail, and every line feed of a value in it already
  // continues with "| ": its line feeds stay, other control characters are escaped.
  WriteLine(g_file, "Error:\n" + EscapeControls(text, true) + "\n");
}
