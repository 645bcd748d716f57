// Trimming of leading and trailing white space. White space is the C
// library's set below 0x80 (space, TAB, LF, VT, FF, CR); bytes and units of
// 0x80 and above are never white space.
//
//   TrimW(u"\t x \r\n") == u"x"
#pragma once

#include <string>

#include "core/text/common_string.h"

std::string TrimA(const std::string& text);
Common::String TrimW(const Common::String& text);
