// The desktop directory of a user as the user's XDG settings name it
// (~/.config/user-dirs.dirs, XDG_DESKTOP_DIR), for the variables the product's scripts
// read to place their desktop files.
//
//   std::string desktop;
//   if (GetXdgDesktopDir(0, desktop) == 0) setenv("TOLVINST_ROOT_DESKTOP", desktop.c_str(), 1);
#pragma once

#include <string>

// 0 with the directory in `out`; 1 when the user or its home directory is unknown; 2 when
// no readable directory is named.
int GetXdgDesktopDir(unsigned uid, std::string& out);
// The same for a given home directory.
int GetXdgDesktopDirOfHome(const std::string& home, std::string& out);
