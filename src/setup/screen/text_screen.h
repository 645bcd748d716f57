// Opening the text screen of an interactive run: newt started on the terminal, the help
// line and the product's root text drawn, TextScreenActive set. The screen is closed when
// the process ends. The entry asks first whether this terminal can carry the screen, before
// the run changes anything.
//
//   if (auto refusal = TextScreenRefusal(uninstall)) RaiseFatalError("%s", refusal->c_str());
//   if (!Options().autoMode) OpenTextScreen(uninstall);   // FatalError without a usable terminal
#pragma once

#include <optional>
#include <string>

// Why the screen cannot start here, or none: standard input or output is no terminal, TERM
// is unset or "dumb" (where the screen library would end the process itself), or the
// terminal is smaller than 80 columns and 24 rows. The advice (--auto) names the run's
// action, install or uninstall.
std::optional<std::string> TextScreenRefusal(bool uninstall);
// FatalError with the refusal, or when the screen library does not start.
void OpenTextScreen(bool uninstall = false);
// Closes the screen now when it is open (the normal end of an interactive run).
void CloseTextScreen();
