// The newt side of the text interface, private to this folder: the handles of the public
// header are newt's components and grids, the screen-on halves of the operations whose
// screen-off halves are in text_output.cc, and what every window shares: the least screen
// size, the windows that stay up while a step runs, and the scope of a dialog that waits
// for the operator, which lays the dialog out inside the screen (or inside the dialog it
// opens over) and scrolls a text that does not fit.
//
//   DialogScope scope;                              // the standing windows go
//   SetComponentCell(grid, 0, 0, MakeFlowedBox(text), 0, 0, 0, 0, kAnchorLeft, 0);
//   scope.Open(grid, title, form);                  // fitted, wrapped, added, freed
//   newtExitStruct exit = scope.Run(form);          // scroll keys scroll the text
#pragma once

#include <newt.h>

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "run/loader/bound_names.h"
#include "setup/screen/text_output.h"

// The newt names the screen reaches through bound entry points (this folder's
// bound_functions.txt, the generated table).
std::span<const BoundName> NewtBoundNames();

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

// A form of a dialog's own, destroyed with the components it holds on every way out of the
// function that made it, the throw of a stop signal out of the form's run among them.
struct FormDestroyer {
  void operator()(newtComponent form) const { newtFormDestroy(form); }
};
using OwnedForm = std::unique_ptr<std::remove_pointer_t<newtComponent>, FormDestroyer>;
inline OwnedForm NewForm() { return OwnedForm(newtForm(nullptr, nullptr, 0)); }

// newtFormRun that also watches the stop signals' descriptor (core/linux/stop_signals.h): a
// stop signal ends the form by throwing Common::RunStopped, so that a screen waiting for a
// key does not keep a run asked to stop (a closed terminal's SIGHUP among them).
void RunScreenForm(newtComponent form, newtExitStruct& exit);

// The smallest terminal the layouts are made for.
inline constexpr int kLeastScreenCols = 80;
inline constexpr int kLeastScreenRows = 24;

// Whether the terminal has at least the least size now (true when it tells no size).
bool TerminalFitsScreen();
// The refusal of a terminal smaller than the least size, with its size.
std::string SmallTerminalMessage();
// Closes the screen of a terminal that became too small and turns the interface to plain
// lines, so that what follows reaches the terminal.
void LeaveTextScreen();
// At each new window: a terminal made smaller than the least size during the run ends it
// with the size message (a FatalError, after LeaveTextScreen).
void RequireScreenSize();

// A window that stays up without waiting for a key (the status, percent and package
// progress windows). A dialog takes the shown ones down before it opens and puts them back
// after, so that it is drawn on a clean screen.
class StandingWindow {
 public:
  virtual ~StandingWindow() = default;
  // Opens the window and draws what it shows now.
  virtual void Draw() = 0;
  // Destroys the window's form and pops the window.
  virtual void Remove() = 0;
};
// RequireScreenSize, then draws the window and keeps it among the standing ones.
void OpenStanding(StandingWindow& window);
// Removes the window when it is on the screen and forgets it.
void CloseStanding(StandingWindow& window);
// Whether the window is on the screen now (open and not taken down by a dialog).
bool StandingShown(const StandingWindow& window);

struct ScrollingText;

// A window's border, shadow excluded, in inclusive screen coordinates.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A dialog that waits for the operator, from before its window opens until it is gone:
// checks the terminal's size, takes the standing windows down, and puts them back when it
// ends. The texts made for the dialog (MakeFlowedText and its users) get, when the window
// opens, the rows that fit between the root text and the help line, or inside the dialog
// this one opens over; a text with fewer rows than lines shows a scroll bar, and the page
// keys (also the arrow keys, unless the dialog's list or entries use them) scroll it.
class DialogScope {
 public:
  explicit DialogScope(bool arrowsScroll = true);
  ~DialogScope();
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;

  // Fits the texts, wraps the grid into a window with the title, adds the grid's
  // components to the form and frees the grid.
  void Open(newtGrid grid, const char* title, newtComponent form);
  // Runs the form until it exits for something else than a key that scrolls the text.
  newtExitStruct Run(newtComponent form);
  // The dialog's window once it is open, else null.
  const WindowRect* Window() const { return open_ ? &window_ : nullptr; }
  // The innermost dialog (one must exist).
  static DialogScope& Current();

 private:
  void FitRows(newtGrid grid, const char* title, const WindowRect& room);
  ScrollingText* ScrolledText() const;

  bool arrowsScroll_;
  bool open_ = false;
  WindowRect window_;
  std::vector<std::unique_ptr<ScrollingText>> texts_;
};

// The widest text (a scroll bar included) that the next dialog's window can hold.
int WidestTextOfNextWindow();
// Lines of text already flowed (line breaks between them) in a box `width` columns wide,
// for the next dialog to fit: all of them, or the rows that fit with a scroll bar.
newtComponent MakeFlowedText(const std::string& flowed, int width);
// newtGridSetField of a component. A MakeFlowedText box remembers its cell, so that its
// dialog can set the cell again once it knows the box's rows (newt measures a grid once,
// until one of its cells is set); such a box goes straight into the dialog's grid.
void SetComponentCell(newtGrid grid, int col, int row, newtComponent component, int padLeft,
                      int padTop, int padRight, int padBottom, int anchor, int flags);
// The text reflowed to width 60, 5 narrower or wider (less in a narrow room), in a
// MakeFlowedText box.
newtComponent MakeFlowedBox(const char* text);

bool AskYesNoOnScreen(const char* title, const char* text, bool focusFirst, const char* firstLabel,
                      const char* secondLabel);
void OpenStatusWindowOnScreen(int width, int height, const char* title, const char* text);
// Closes the latest status window opened on the screen; false when there is none.
bool CloseStatusWindowOnScreen();
PercentWindow* OpenPercentWindowOnScreen(const char* title, const char* text);
void ShowPercentOnScreen(PercentWindow& window, int percentage);
void ClosePercentWindowOnScreen(PercentWindow* window);
