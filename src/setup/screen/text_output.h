// The text user interface: every dialog, message box, question, status window and percent
// window of the setup program. With the text screen open (TextScreenActive 1) they are newt
// windows in the middle of the screen; otherwise (before the screen is opened, and in
// unattended runs) they print plain lines and questions take their default answer, which
// is also the button that has the focus on screen.
//
//   if (!AskQuestion(title, text, nullptr, nullptr, yes, no, true)) return;   // unattended: true
//   OpenStatusWindow(50, 5, nullptr, "%s", LocalText(text, 0));
//   ...
//   CloseStatusWindow();                        // screen off: "Initializing...Done"
//
// Texts are local multibyte strings (LocalText). Screen components are opaque handles:
// only this area knows that they are newt's. Code below the entry asks and tells through
// the operator (run/operator/operator.h), whose screen implementation builds on
// these.
#pragma once

#include <cstdio>
#include <string>

#include "run/log/trace_log.h"

// 1 while the text screen is open; set by OpenTextScreen, cleared only when a terminal made
// smaller than the screen's least size during the run closes the screen.
extern int TextScreenActive;

// A component (button, label, text box, entry, form) or a grid of the screen.
struct ScreenComponent;
struct ScreenGrid;

// Columns and rows of the terminal (the screen's size once it is open).
int ScreenCols();
int ScreenRows();

// The question dialog: the text, the component or the sub-grid, the note and a row of one
// or two buttons; it runs until a button ends it (F12 and other exits run it again). True
// for the second button. The focus goes to `focus`, else to the second button with
// `secondIsDefault`, else to the first. A caller's `form` gets the components and is left
// to the caller, who may read its entries afterwards. Screen on only.
bool RunDialog(const char* title, const char* text, const char* note, ScreenComponent* component,
               ScreenGrid* subgrid, const char* first, const char* second, bool secondIsDefault,
               ScreenComponent* focus, ScreenComponent* form);
bool ShowDialog(const char* title, const char* text, const char* note, ScreenComponent* component,
                const char* first, const char* second, bool secondIsDefault);
// As ShowDialog; with the screen off `secondIsDefault` is the answer and nothing is printed.
bool AskQuestion(const char* title, const char* text, const char* note, ScreenComponent* component,
                 const char* first, const char* second, bool secondIsDefault);
bool AskQuestionEx(const char* title, const char* text, const char* note, ScreenGrid* subgrid,
                   const char* first, const char* second, bool secondIsDefault,
                   ScreenComponent* focus, ScreenComponent* form);

// The "Error" dialog with the details in a text box; screen off: the text and the details,
// each followed by a newline, on standard output.
void ShowErrorDialog(const char* text, const char* details, const char* button);
// Formats into 4096 bytes (longer texts are cut): the error dialog with an "Exit" button,
// or a line on standard error.
void ShowFatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// ShowErrorDialog with the button "Close" unless one is given.
void ShowMessageWithDetails(const char* text, const char* details, const char* button);
// The log read through the filter (ReadFileFiltered) as a text box; screen off: the text
// printed, no box (null).
ScreenComponent* ShowLogTextBox(std::FILE* log, LineFilter filter);
// The package tool's output without its "warning:" lines, in an "Error" dialog.
void ShowTransactionLog(std::FILE* log);
// The text in a box under the title with one button; screen off: the text and a newline.
void ShowTitledMessage(const char* text, const char* button, const char* title);
void ShowMessageBox(const char* text, const char* button);
void ShowWarningBox(const char* text, const char* button);
void ShowErrorBox(const char* text, const char* button);

// Building blocks of callers' own forms; screen on only.
// The buttons at the right edge of a row ("Next >" and "Cancel" unless labelled); one
// button when `second` is null.
ScreenGrid* MakeButtonRow(ScreenComponent** first, ScreenComponent** second, const char* firstLabel,
                          const char* secondLabel);
// Runs of line breaks in `text` become one (in place); the reflowed text in a box of the
// rows that fit on the screen (with a scroll bar when it has fewer rows than lines). Screen
// off: prints the text, empties it and returns null.
ScreenComponent* MakeTextBox(std::string& text);
// The text (`width` columns), a percent label and a 60-column scale under them; screen off:
// the text and a newline, null.
ScreenGrid* MakeLabeledScale(const char* text, int width, ScreenComponent** scale,
                             ScreenComponent** percentLabel);
// A text box fitted into `width` columns, `preferredWidth` wide where the text allows; its
// dialog gives it the rows that fit on the screen, and a scroll bar when they are fewer than
// its lines.
ScreenComponent* MakeScrollableText(const char* text, int width, int preferredWidth);
// A text box as wide as a dialog can be on the screen (up to 5 columns narrower); a text
// taller than its dialog can show gets the rows that fit and a scroll bar.
ScreenComponent* MakeScreenWideTextBox(const char* text);
// A check box with the text beside it.
ScreenGrid* MakeCheckboxRow(const char* text, int width, bool marked, ScreenComponent** checkbox,
                            ScreenComponent** textBox);
// Whether the check box of MakeCheckboxRow is marked now.
bool IsCheckboxMarked(ScreenComponent* checkbox);

// Two buttons under a scrollable text; true for the first. The focus starts on the first
// button when `focus` is 1, else on the second; `deleteLabels` names them "Delete" and
// "Do not delete". Screen off: true, nothing printed.
bool AskYesNo(const char* title, const char* text, int focus, bool deleteLabels,
              const char* firstLabel, const char* secondLabel);

// A window that stays up without waiting for a key until CloseStatusWindow; screen off: the
// text without a newline, then "Done" and a newline (a status line of plain_lines.h: what is
// printed in between starts on a line of its own).
void OpenStatusWindow(int width, int height, const char* title, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void CloseStatusWindow();

// A window with a text and a progress bar that only moves forward. Screen off: the title
// and a newline, and no window (null), which Set and Close take as it is.
struct PercentWindow {
  // Shows min(percentage, 100) when it is above what is shown.
  static void Set(PercentWindow* window, int percentage);

  ScreenComponent* form = nullptr;
  ScreenComponent* scale = nullptr;
  ScreenComponent* label = nullptr;
  int shown = 0;
};
PercentWindow* OpenPercentWindow(const char* title, const char* text);
void ClosePercentWindow(PercentWindow* window);
