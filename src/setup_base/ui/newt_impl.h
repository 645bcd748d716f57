// The newt side of the text interface, private to this folder: the handles of the public
// header are newt's components and grids, and the screen-on halves of the operations
// whose screen-off halves are in text_output.cc.
#pragma once

#include <newt.h>

#include "setup_base/ui/text_output.h"

inline newtComponent Newt(ScreenComponent* component) {
  return reinterpret_cast<newtComponent>(component);
}
inline newtGrid Newt(ScreenGrid* grid) { return reinterpret_cast<newtGrid>(grid); }
inline ScreenComponent* Screen(newtComponent component) {
  return reinterpret_cast<ScreenComponent*>(component);
}
inline ScreenGrid* Screen(newtGrid grid) { return reinterpret_cast<ScreenGrid*>(grid); }

// newt's grid anchors, flags and element kinds as the layouts use them.
inline constexpr int kAnchorCentre = 0;
inline constexpr int kAnchorLeft = NEWT_ANCHOR_LEFT;
inline constexpr int kAnchorRight = NEWT_ANCHOR_RIGHT;
inline constexpr int kGrowWidth = NEWT_GRID_FLAG_GROWX;
inline constexpr int kGrowHeight = NEWT_GRID_FLAG_GROWY;

// newtFormRun that also watches the stop signals' descriptor (core/linux/stop_signals.h): a
// stop signal ends the form by throwing Common::RunStopped, so that a screen waiting for a
// key does not keep a run asked to stop (a closed terminal's SIGHUP among them).
void RunScreenForm(newtComponent form, newtExitStruct& exit);

// A text box of the reflowed text (width 60, 5 narrower or wider) of its reflowed size;
// with `limitRows`, one longer than 6 rows gets 6 rows and a scroll bar.
newtComponent MakeReflowedBox(const char* text, bool limitRows);
// ShowTitledMessage's box: the text reflowed, at most 6 rows.
ScreenComponent* MakeMessageBox(const char* text);

bool AskYesNoOnScreen(const char* title, const char* text, bool focusFirst, const char* firstLabel,
                      const char* secondLabel);
void OpenStatusWindowOnScreen(int width, int height, const char* title, const char* text);
void PopScreenWindow();
PercentWindow* OpenPercentWindowOnScreen(const char* title, const char* text);
void ShowPercentOnScreen(PercentWindow& window, int percentage);
void ClosePercentWindowOnScreen(PercentWindow* window);
