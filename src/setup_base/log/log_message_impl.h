// The message of a trace-log line: printf formatting in which every value (the text of %s
// and %c, and whatever %ls, %lc and %m give) has its control characters escaped, so that
// one event stays one line whatever its values hold. Line ends of the format itself stay.
//
//   FormatLogMessage("Cmd line opt:'%s'", args);   // "--tmp-dir=/x\n" -> "...=/x\\n'"
#pragma once

#include <cstdarg>
#include <string>

std::string FormatLogMessage(const char* format, std::va_list args);
