// Control characters of a value written out as escapes, so that a value put into a
// line-oriented file (the trace log, the bootstrap report) stays on its line and cannot
// forge a line of its own. Tabs stay as they are; nothing else is changed.
//
//   EscapeControls("/x\n[Result] Success");    // "/x\\n[Result] Success"
//   EscapeControls("a\rb\x01");                // "a\\rb\\x01"
#pragma once

#include <string>
#include <string_view>

// Line feed as "\n", carriage return as "\r", every other byte below 0x20 but the tab, and
// 0x7F, as "\xHH"; with `keepLineFeeds` line feeds stay as they are.
std::string EscapeControls(std::string_view text, bool keepLineFeeds = false);
// Whether EscapeControls would change the text.
bool HasControls(std::string_view text, bool keepLineFeeds = false);
