// The windows that stay on the text screen while a long step runs: the status window and
// the percent window.
#include <cstdio>
#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "setup_base/display/local_text.h"
#include "setup_base/ui/newt_impl.h"

// Draws a centred status window and returns at once. The window stays until PopScreenWindow takes
// it off.
void OpenStatusWindowOnScreen(int width, int height, const char* title, const char* text) {
  newtCenteredWindow(width, height, title);
  // The text box sits one cell inside the window on each side, so a 50 by 5 window holds 48
  // columns of 3 rows.
  newtComponent box = newtTextbox(1, 1, width - 2, height - 2, NEWT_FLAG_WRAP);
  newtTextboxSetText(box, text);
  // Drawn once and forgotten: the window stays without waiting for a key.
  newtComponent form = newtForm(nullptr, nullptr, 0);
  newtFormAddComponent(form, box);
  newtDrawForm(form);
  newtRefresh();
  // Destroying the form frees the text box with it, but leaves the drawn window on the screen.
  newtFormDestroy(form);
}

// Pops whichever window is on top, so windows have to be closed in the reverse order of opening.
void PopScreenWindow() { newtPopWindow(); }

PercentWindow* OpenPercentWindowOnScreen(const char* title, const char* text) {
  auto* window = new PercentWindow;
  newtGrid grid = newtCreateGrid(1, 3);
  newtComponent box = newtTextbox(-1, -1, 58, 2, NEWT_FLAG_WRAP);
  newtTextboxSetText(box, text != nullptr ? text : "");
  newtGridSetField(grid, 0, 1, NEWT_GRID_COMPONENT, box, 3, 0, 3, 0, kAnchorLeft, kGrowHeight);
  const char* label = LocalText(GetMessageStringW(MSG_UI_PROGRESS_STATUS), kNoFitting);
  // The helper stores the bar and its label in the window record, where ShowPercentOnScreen finds
  // them.
  ScreenGrid* scale = MakeLabeledScale(label, TextDisplayWidthOrZero(label, std::strlen(label)),
                                       &window->scale, &window->label);
  newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, Newt(scale), 0, 1, 0, 0, kAnchorCentre, 0);
  newtGridWrappedWindow(grid, const_cast<char*>(title != nullptr ? title : ""));
  newtComponent form = newtForm(nullptr, nullptr, 0);
  newtGridAddComponentsToForm(grid, form, 1);
  // The second argument frees the nested grid too. The components survive, since the form holds
  // them by now.
  newtGridFree(grid, 1);
  newtDrawForm(form);
  newtRefresh();
  window->form = Screen(form);
  return window;
}

void ShowPercentOnScreen(PercentWindow& window, int percentage) {
  // Room for four characters and the terminator: 7 gives "  7%" and 100 gives "100%".
  char text[5];
  std::snprintf(text, sizeof text, "%3u%%", static_cast<unsigned>(percentage));
  newtLabelSetText(Newt(window.label), text);
  newtScaleSet(Newt(window.scale), static_cast<unsigned long long>(percentage));
  newtRefresh();
}

void ClosePercentWindowOnScreen(PercentWindow* window) {
  // The form takes the bar and label with it, so the record's handles are dead before it is
  // deleted.
  newtFormDestroy(Newt(window->form));
  newtPopWindow();
  delete window;
}
