// The agent-core home directory and the path functions below it. The home is the setting
// of the process (osk_set_home_path), else OSTREL_HOME, else the default home of the
// system-path table ("/opt/tolvane"); one trailing '/' is dropped. Read anew on every call.
//
//   Osk::JoinHomePath(Osk::GetOskHomePath(), "etc/ostrel.yaml");   // "/opt/tolvane/etc/..."
#pragma once

#include <string>

namespace Osk {

std::string GetOskHomePath();

// home + "/" + path, with one trailing '/' of home and a leading '/' of path not doubled;
// an empty home gives path, an empty path the home.
std::string JoinHomePath(const std::string& home, const std::string& path);

// The path up to and including its last '/'; the whole path when it has none.
std::string GetDirName(const std::string& path);

// Creates each missing directory of the path (the text before each '/' from the second
// character on) with mode 0755; 0, or -1 at the first creation that fails.
int MakeParentDirs(const std::string& path);

}  // namespace Osk
