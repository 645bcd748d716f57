// The operations of the text interface as the rest of the program calls them: each tests
// TextScreenActive and either draws (newt_dialogs.cc) or prints and takes the default.
#include "setup/screen/text_output.h"

#include <cstdarg>
#include <cstring>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/display/local_text.h"
#include "run/operator/plain_lines.h"
#include "setup/screen/newt_impl.h"

int TextScreenActive = 0;

namespace {

// The flag only: a new run in the same process starts with the screen off.
const Common::RunValue kScreenActive([] { TextScreenActive = 0; });

bool StartsWithWarning(const char* line) { return std::strncmp(line, "warning:", 8) == 0; }

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

void PrintLine(const char* text) {
  Setup::PrintPlain(Setup::Stream::kOutput, std::string(text != nullptr ? text : "") + "\n");
}

// The last messages of a run show where the run ends: on a terminal made too small for the
// screen they go to the terminal as lines, after the reason, instead of ending the run
// again.
void LeaveScreenTooSmallForLastMessage() {
  if (!TextScreenActive || TerminalFitsScreen()) return;
  const std::string reason = SmallTerminalMessage();
  LeaveTextScreen();
  Setup::PrintPlain(Setup::Stream::kError, reason + "\n");
}

}  // namespace

bool AskQuestion(const char* title, const char* text, const char* note, ScreenComponent* component,
                 const char* first, const char* second, bool secondIsDefault) {
  if (!TextScreenActive) return secondIsDefault;
  return ShowDialog(title, text, note, component, first, second, secondIsDefault);
}

bool AskQuestionEx(const char* title, const char* text, const char* note, ScreenGrid* subgrid,
                   const char* first, const char* second, bool secondIsDefault,
                   ScreenComponent* focus, ScreenComponent* form) {
  if (!TextScreenActive) return secondIsDefault;
  return RunDialog(title, text, note, nullptr, subgrid, first, second, secondIsDefault, focus,
                   form);
}

void ShowErrorDialog(const char* text, const char* details, const char* button) {
  if (!TextScreenActive) {
    if (details != nullptr) {
      Setup::PrintPlain(Setup::Stream::kOutput,
                        std::string(text != nullptr ? text : "") + "\n" + details + "\n");
    } else {
      PrintLine(text);
    }
    return;
  }
  ScreenComponent* box = nullptr;
  std::string copy;
  if (details != nullptr) {
    copy = details;
    box = MakeTextBox(copy);
  }
  ShowDialog(Catalogue(MSG_ERROR), text, nullptr, box, button, nullptr, false);
}

void ShowFatalMessage(const char* format, ...) {
  char text[4096];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LeaveScreenTooSmallForLastMessage();
  if (TextScreenActive) {
    ShowErrorDialog(text, nullptr, Catalogue(MSG_UI_EXIT));
    return;
  }
  Setup::PrintPlain(Setup::Stream::kError, std::string(text) + "\n");
}

void ShowMessageWithDetails(const char* text, const char* details, const char* button) {
  ShowErrorDialog(text, details, button != nullptr ? button : Catalogue(MSG_UI_CLOSE));
}

ScreenComponent* ShowLogTextBox(std::FILE* log, LineFilter filter) {
  std::string text = ReadFileFiltered(log, filter);
  if (!TextScreenActive) {
    Setup::PrintPlain(Setup::Stream::kOutput, text);
    return nullptr;
  }
  if (text.empty()) return nullptr;
  return MakeTextBox(text);
}

void ShowTransactionLog(std::FILE* log) {
  LeaveScreenTooSmallForLastMessage();
  ScreenComponent* box = ShowLogTextBox(log, &StartsWithWarning);
  if (!TextScreenActive) return;
  ShowDialog(Catalogue(MSG_ERROR), nullptr, nullptr, box, Catalogue(MSG_UI_EXIT), nullptr, false);
}

void ShowTitledMessage(const char* text, const char* button, const char* title) {
  if (!TextScreenActive) {
    PrintLine(text);
    return;
  }
  ShowDialog(title, nullptr, nullptr, Screen(MakeFlowedBox(text)), button, nullptr, false);
}

void ShowMessageBox(const char* text, const char* button) {
  ShowTitledMessage(text, button, Catalogue(MSG_UI_MESSAGE));
}

void ShowWarningBox(const char* text, const char* button) {
  ShowTitledMessage(text, button, Catalogue(MSG_UI_WARNING));
}

void ShowErrorBox(const char* text, const char* button) {
  ShowTitledMessage(text, button, Catalogue(MSG_ERROR));
}

bool AskYesNo(const char* title, const char* text, int focus, bool deleteLabels,
              const char* firstLabel, const char* secondLabel) {
  if (!TextScreenActive) return true;
  if (deleteLabels) {
    firstLabel = Catalogue(MSG_UI_DELETE);
    secondLabel = Catalogue(MSG_UI_DO_NOT_DELETE);
  }
  return AskYesNoOnScreen(title, text, focus == 1, firstLabel, secondLabel);
}

void OpenStatusWindow(int width, int height, const char* title, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list sizing;
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  // The whole text, however long.
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  if (TextScreenActive) {
    OpenStatusWindowOnScreen(width, height, title, text.c_str());
    return;
  }
  Setup::OpenStatusLine(text);
}

void CloseStatusWindow() {
  // A status window of the screen goes with it; one opened as a line ends its line.
  if (CloseStatusWindowOnScreen() || TextScreenActive) return;
  Setup::CloseStatusLine(true);
}

PercentWindow* OpenPercentWindow(const char* title, const char* text) {
  if (!TextScreenActive) {
    PrintLine(title);
    return nullptr;
  }
  return OpenPercentWindowOnScreen(title, text);
}

void PercentWindow::Set(PercentWindow* window, int percentage) {
  if (!TextScreenActive || window == nullptr) return;
  if (percentage > 100) percentage = 100;
  if (percentage <= window->shown) return;
  window->shown = percentage;
  ShowPercentOnScreen(*window, percentage);
}

// Only the screen makes a record; it is freed also when the screen has gone since.
void ClosePercentWindow(PercentWindow* window) {
  if (window == nullptr) return;
  ClosePercentWindowOnScreen(window);
}
