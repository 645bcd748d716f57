// Small utilities of the setup driver: directory trees, the user who called the program
// through sudo, whether a graphical display is available, and an error's text for logs.
//
//   if (MakeDirs("/opt/tolvane/var/ostrel", 0755) != 0) ...;
//   const int uid = GetSudoUid();          // 0 when not run through sudo
//   TraceLog::Info("%s", GetErrorTextUtf8(error).c_str());
#pragma once

#include <sys/types.h>

#include <string>

namespace Common {
class Error;
}

// Makes every missing directory of the path; 0 on success (also when it exists), 1 on
// failure.
int MakeDirs(const char* path, mode_t mode);
// SUDO_UID when it names a known user, else 0.
int GetSudoUid();
// SUDO_GID when SUDO_UID names a known user whose primary group it is, else 0.
int GetSudoGid();
// True when DISPLAY is set, even to an empty value.
bool IsDisplaySet();
// The error's text (its whole chain) in UTF-8; empty when it gives none.
std::string GetErrorTextUtf8(const Common::Error& error);
