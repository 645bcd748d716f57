// Small utilities of the setup driver: directory trees, the user who called the program
// through sudo, and whether a graphical display is available.
//
//   if (MakeDirs("/opt/tolvane/var/ostrel", 0755) != 0) ...;
//   const int uid = GetSudoUid();          // 0 when not run through sudo
#pragma once

#include <sys/types.h>

// Makes every missing directory of the path; 0 on success (also when it exists), 1 on
// failure.
int MakeDirs(const char* path, mode_t mode);
// SUDO_UID when it names a known user, else 0.
int GetSudoUid();
// SUDO_GID when SUDO_UID names a known user whose primary group it is, else 0.
int GetSudoGid();
// True when DISPLAY is set, even to an empty value.
bool IsDisplaySet();
