// The plain lines of a run without the text screen. Standard output and standard error
// meet on one terminal, where a status text waits on its line for its "Done" and a
// progress adds its dots to its line: whatever else is printed meanwhile first ends that
// line, so that a notice or an error always starts on a line of its own. A status whose
// line was ended so gives its text again with its "Done" when its step succeeds, and adds
// nothing when the step failed (what ended the line said why).
//
//   Setup::OpenStatusLine("Initializing...");
//   Setup::PrintPlain(Setup::Stream::kOutput, "The package bundle '/x' cannot be used.\n");
//   Setup::CloseStatusLine(false);   // "Initializing...\nThe package bundle ...\n"
#pragma once

#include <string>

#include "run/operator/operator.h"

namespace Setup {

// `text` as it stands (it carries its own line breaks), after the open line is ended; an
// empty text leaves the line open.
void PrintPlain(Stream stream, const std::string& text);

// The text without a line break, on standard output. Status lines nest as the windows they
// stand for do: each Open is closed by one Close, the latest first.
void OpenStatusLine(const std::string& text);
// "Done" and a line break when the step succeeded, only the line break when it failed.
void CloseStatusLine(bool succeeded);

// A line of a progress on standard output: the text, then what each step adds, then the
// last word and a line break. A step after the line was ended starts it anew with the
// text; a last word after that stands on a line of its own.
void StartProgressLine(const std::string& text);
void ExtendProgressLine(const std::string& more);
void EndProgressLine(const std::string& last);

}  // namespace Setup
