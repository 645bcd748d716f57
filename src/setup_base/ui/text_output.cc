/*
 * Writes operator messages as plain text: fatal messages go to standard error, the rest to
 * standard output. The functions that print or answer a question first call CheckScreenOff if
 * TextScreenActive is set. A status line is printed in two halves, by OpenStatusWindow and
 * CloseStatusWindow, so other output between them lands in the middle of the line.
 */
#include "setup_base/ui/text_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/diag/safe_assert.h"
#include "setup_base/log/trace_log.h"

int TextScreenActive = 0;

namespace {

// The dialogs of the text screen belong to the text interface, which is not part of this
// program yet: with the flag set the plain output below is used and the slip reported.
void CheckScreenOff() { MV_SAFE_ASSERT(TextScreenActive == 0); }

// Matches lower case at the very start of the line: "warning: x" matches, " warning: x" does not.
bool StartsWithWarning(const char* line) { return std::strncmp(line, "warning:", 8) == 0; }

}  // namespace

int ScreenCols() {
  winsize size{};
  // A pipe or a file has no window size, and a terminal may report 0 columns; both fall back to
  // 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ShowFatalMessage(const char* format, ...) {
  char text[4096];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (TextScreenActive) CheckScreenOff();
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void ShowTransactionLog(std::FILE* log) {
  if (TextScreenActive) CheckScreenOff();
  const std::string text = ReadFileFiltered(log, &StartsWithWarning);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void OpenStatusWindow(int, int, const char*, const char* format, ...) {
  if (TextScreenActive) CheckScreenOff();
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // The text usually has no line end, so without the flush it could stay buffered until the step
  // is over.
  std::fflush(stdout);
}

void CloseStatusWindow() {
  if (TextScreenActive) CheckScreenOff();
  std::printf("Done\n");
  std::fflush(stdout);
}

bool AskQuestion(const char*, const char*, const char*, newtComponent, const char*, const char*,
                 int secondIsDefault) {
  if (TextScreenActive) CheckScreenOff();
  return secondIsDefault != 0;
}

PercentWindow* OpenPercentWindow(const char* title, const char* /*text*/) {
  if (TextScreenActive) CheckScreenOff();
  std::printf("%s\n", title != nullptr ? title : "");
  std::fflush(stdout);
  return nullptr;
}

void PercentWindow::Set(PercentWindow*, std::int32_t) {}

void ClosePercentWindow(PercentWindow*) {}
