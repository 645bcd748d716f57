/*
 * Switches the terminal into newt's full-screen mode and back. OpenTextScreen checks the terminal,
 * starts newt, registers the exit handler and then draws the fixed texts. screenOpen lets the
 * direct call and the exit handler share CloseTextScreen.
 */
#include "setup_base/ui/text_screen.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "setup_base/display/local_text.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/ui/newt_impl.h"

namespace {

bool screenOpen = false;

// The screen library ends the process itself on a terminal it cannot drive.
bool HasUsableTerminal() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

void FinishAtExit() { CloseTextScreen(); }

}  // namespace

void OpenTextScreen() {
  if (!HasUsableTerminal() || newtInit() != 0) {
    RaiseFatalMessage(GetMessageStringW(MSG_NO_TERMINAL));
  }
  screenOpen = true;
  // Registered after newtInit has succeeded, so a refused terminal leaves nothing to close.
  std::atexit(&FinishAtExit);
  newtCls();
  TextScreenActive = 1;
  newtPushHelpLine(LocalText(GetMessageStringW(MSG_SETUP_HELP_LINE), kNoFitting));
  newtDrawRootText(0, 0, LocalText(GetMessageStringW(MSG_SETUP_ROOT_TEXT), kFitScreen));
}

void CloseTextScreen() {
  if (!screenOpen) return;
  // Cleared first, so a second call, such as the one at exit, does nothing.
  screenOpen = false;
  newtFinished();
}
