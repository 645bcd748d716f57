// The absolute path of the program's own file (its resource archive lies beside it or
// inside it) and the textual path normaliser that also builds the POSIX directory
// layer's paths.
//
//   std::string self = GetModulePathA();          // "/opt/x/bin/mvsetup_agent"
//   std::string p = "/usr/lib";
//   AppendNormalizedPath(p, "../bin/./x");         // p == "/usr/bin/x"
//
// The path functions never throw; they give the empty text when the system cannot tell.
#pragma once

#include <string>
#include <string_view>

#include "core/text/common_string.h"

// The program file as the loader started it, made absolute against the working
// directory; a program found through PATH gives the target of /proc/self/exe. A start
// through a symbolic link gives the link's path.
std::string GetModulePathA();
// The same in UTF-16: bytes below 0x80 keep their value, each byte from 0x80 up becomes
// U+F800 + byte (bytes that are not decoded).
Common::String GetModulePath();

// Appends '/'-separated `path` to `base` in place: a leading '/' restarts from "/",
// empty components and "." are skipped, ".." removes the last component (never above
// the root). Nothing is looked up on disk. `base` should be absolute.
void AppendNormalizedPath(std::string& base, std::string_view path);
