// Opening the text screen of an interactive run: newt started on the terminal, the help
// line and the product's root text drawn, TextScreenActive set. The screen is closed when
// the process ends.
//
//   if (!Options().autoMode) OpenTextScreen();   // FatalError without a usable terminal
#pragma once

// FatalError (suggesting --auto) when standard input or output is no terminal or TERM is
// unset or "dumb", where the screen library would end the process itself.
void OpenTextScreen();
// Closes the screen now when it is open (the normal end of an interactive run).
void CloseTextScreen();
