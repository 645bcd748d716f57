// What the setup program tells the operator while no text screen is open: messages on
// standard output, fatal messages on standard error, status lines that end in "Done",
// questions answered with their default. The text interface draws the same operations as
// dialogs while TextScreenActive is 1.
//
//   ShowFatalMessage("%s", error.Descr());     // standard error, or an error dialog
//   OpenStatusWindow(50, 5, nullptr, "%s", LocalText(text, 0));
//   ...
//   CloseStatusWindow();                        // "Initializing...Done"
#pragma once

#include <cstdint>
#include <cstdio>

// A component of the text screen (the screen library's handle).
typedef struct newtComponent_struct* newtComponent;

// 1 while the text screen is open; set by the program entry.
extern int TextScreenActive;

// Columns of the terminal (the text screen's width once it is open).
int ScreenCols();

// Formats into 4096 bytes (longer texts are cut) and shows the text as a fatal message.
void ShowFatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The package tool's output without its "warning:" lines.
void ShowTransactionLog(std::FILE* log);
// A status line for a long step, closed by CloseStatusWindow.
void OpenStatusWindow(int width, int height, const char* title, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void CloseStatusWindow();

// A question with two buttons: true when the second one ended it. With the screen off
// nothing is shown and `secondIsDefault` is the answer.
bool AskQuestion(const char* title, const char* text, const char* note, newtComponent component,
                 const char* firstLabel, const char* secondLabel, int secondIsDefault);

// A window with a text and a progress bar that only moves forward. With the screen off
// OpenPercentWindow prints the title and returns null; Set and ClosePercentWindow accept
// that null.
struct PercentWindow {
  newtComponent form = nullptr;
  newtComponent scale = nullptr;
  newtComponent label = nullptr;
  std::int32_t last = 0;

  // Percentages above 100 count as 100; a value not above the last one changes nothing.
  static void Set(PercentWindow* window, std::int32_t percentage);
};
PercentWindow* OpenPercentWindow(const char* title, const char* text);
void ClosePercentWindow(PercentWindow* window);
