/*
 * Starts newt on the terminal for an interactive run and shuts it down again. The reasons against
 * starting are worked out first, the terminal and TERM before the size, and opening asks for them
 * again itself, so a caller may ask early without having to pass the answer on. Once newt runs, a
 * file-level flag records it and an exit handler is registered, so closing by hand and closing at
 * the end of the process go through the same function.
 */
#include "setup/screen/text_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "setup/screen/newt_impl.h"

namespace {

bool screenOpen = false;

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

struct TerminalSize {
  int cols = 0;
  int rows = 0;
};

// What the terminal of standard output says; 0 x 0 when it says nothing.
TerminalSize MeasureTerminal() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

// What keeps the screen library from starting, each named; empty when nothing does.
std::string MissingTerminal() {
  std::vector<MessageId> missing;
  const bool input = isatty(STDIN_FILENO) != 0;
  const bool output = isatty(STDOUT_FILENO) != 0;
  // With both streams missing, one message covers the two; the TERM cause below is added
  // independently.
  if (!input && !output) {
    missing.push_back(MSG_NO_TERMINAL_STDIO);
  } else if (!input) {
    missing.push_back(MSG_NO_TERMINAL_STDIN);
  } else if (!output) {
    missing.push_back(MSG_NO_TERMINAL_STDOUT);
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    missing.push_back(MSG_NO_TERMINAL_TERM_UNSET);
  } else if (std::strcmp(term, "dumb") == 0) {
    missing.push_back(MSG_NO_TERMINAL_TERM_DUMB);
  }
  std::string text;
  // The separator goes in front of every item but the first, so two causes read "a; b".
  for (MessageId id : missing) text += (text.empty() ? "" : "; ") + std::string(Catalogue(id));
  return text;
}

std::string NoTerminalMessage(const std::string& missing, bool uninstall) {
  return FormatTextArg(Catalogue(MSG_NO_TERMINAL), missing.c_str()) + " " +
         Catalogue(uninstall ? MSG_NO_TERMINAL_UNINSTALL_ADVICE : MSG_NO_TERMINAL_INSTALL_ADVICE);
}

void FinishAtExit() { CloseTextScreen(); }

}  // namespace

bool TerminalFitsScreen() {
  const TerminalSize size = MeasureTerminal();
  // An unknown size passes: only a size the terminal really reports can be too small.
  if (size.cols == 0 || size.rows == 0) return true;
  return size.cols >= kLeastScreenCols && size.rows >= kLeastScreenRows;
}

std::string SmallTerminalMessage() {
  const TerminalSize size = MeasureTerminal();
  return FormatTextArgs2(Catalogue(MSG_SMALL_TERMINAL), std::to_string(size.cols).c_str(),
                         std::to_string(size.rows).c_str());
}

std::optional<std::string> TextScreenRefusal(bool uninstall) {
  const std::string missing = MissingTerminal();
  // Asked before the size, because an output that is no terminal measures 0 x 0 and would pass as
  // fitting.
  if (!missing.empty()) return NoTerminalMessage(missing, uninstall);
  if (!TerminalFitsScreen()) return SmallTerminalMessage();
  return std::nullopt;
}

void OpenTextScreen(bool uninstall) {
  if (std::optional<std::string> refusal = TextScreenRefusal(uninstall)) {
    RaiseFatalError("%s", refusal->c_str());
  }
  if (newtInit() != 0) {
    RaiseFatalError("%s",
                    NoTerminalMessage(Catalogue(MSG_NO_TERMINAL_NO_SCREEN), uninstall).c_str());
  }
  screenOpen = true;
  std::atexit(&FinishAtExit);
  newtCls();
  TextScreenActive = 1;
  newtPushHelpLine(LocalText(GetMessageStringW(MSG_SETUP_HELP_LINE), kNoFitting));
  newtDrawRootText(0, 0, LocalText(GetMessageStringW(MSG_SETUP_ROOT_TEXT), kFitScreen));
}

void CloseTextScreen() {
  if (!screenOpen) return;
  // Cleared first, so that the exit handler finds nothing left to do after a close by hand.
  screenOpen = false;
  newtFinished();
}
