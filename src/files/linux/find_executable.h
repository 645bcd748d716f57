// Lookup of system tools and of running programs.
//
//   std::string openssl = FindExecutable("openssl");   // "" when not installed
//   std::vector<int> pids; FindProcessesByExe("/usr/sbin/agentd", pids);
//
// FindExecutable searches the fixed system directories, then the absolute components of
// PATH, and caches what it finds for the life of the process.
#pragma once

#include <string>
#include <vector>

// The full path of the first executable file named `name` in the search list, or "".
// A cached path is kept while it stays executable; a miss is looked up anew next time.
std::string FindExecutable(const std::string& name);

// The search list for a PATH value (null: PATH unset): the system directories, then each
// absolute PATH component with a trailing '/', without repeats. An empty component ends
// PATH; relative components are skipped, so a root process never runs a program found
// relative to its working directory.
std::vector<std::string> ExecutableSearchList(const char* path_value);

// Fills `pids` (emptied first) with the ids of processes whose executable is exactly
// `exePath`; nothing when /proc cannot be read.
void FindProcessesByExe(const std::string& exePath, std::vector<int>& pids);
