// The message of a trace-log line: printf formatting in which every value (the text of %s
// and %c, and whatever %ls, %lc and %m give) has its control characters escaped, so that
// no value can start a line of its own. Line ends of the format itself stay, and so do
// line feeds that end a value when the format's own text (or the line's end) follows.
//
//   FormatLogMessage("Cmd line opt:'%s'", args);   // "--tmp-dir=/x\n[Result]" -> "/x\\n[Result]"
#pragma once

#include <cstdarg>
#include <string>

std::string FormatLogMessage(const char* format, std::va_list args);
