// What the setup program tells the operator while no text screen is open: messages on
// standard output, fatal messages on standard error, status lines that end in "Done".
// The text interface draws the same operations as dialogs while TextScreenActive is 1.
//
//   ShowFatalMessage("%s", error.Descr());     // standard error, or an error dialog
//   OpenStatusWindow(50, 5, nullptr, "%s", LocalText(text, 0));
//   ...
//   CloseStatusWindow();                        // "Initializing...Done"
#pragma once

#include <cstdio>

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
