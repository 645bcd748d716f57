// Formatting of one resolved stack frame for safe-assert reports and the
// reference-object registry: "module(function+offset) tail" becomes aligned
// columns with the function name demangled.
//
//   char line[4096];
//   FormatStackLine("prog(_ZN1a1bEv+0x1f) [0x401234]", line, sizeof line);
#pragma once

#include <cstddef>

// Writes the formatted line (cut to size) into out; size must be at least 1.
void FormatStackLine(const char* symbol_line, char* out, std::size_t size);
