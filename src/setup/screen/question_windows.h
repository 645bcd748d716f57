// The questions of the operator that carry more than buttons, drawn on the text screen: a
// dialog with labelled entries (the credentials form), and a window of its own whose text
// may be followed by fields that refresh every second and whose form may also end when a
// watched descriptor becomes readable (the device-authorization windows). Screen on only.
//
//   Setup::Answer answer = AskEntriesOnScreen(question);   // answer.entries: the texts
//   Setup::Answer woken = AskWindowOnScreen(window);       // answer.woken: the descriptor
#pragma once

#include "run/operator/operator.h"

// The question dialog (text, the entries' sub-grid, note, buttons) with the focus in the
// first entry.
Setup::Answer AskEntriesOnScreen(const Setup::Question& question);

// The window layout of Setup::Layout::kWindow.
Setup::Answer AskWindowOnScreen(const Setup::Question& question);

// A notice with details: the notice's dialog with the details in a box under its text.
void TellWithDetailsOnScreen(const Setup::Notice& notice);
