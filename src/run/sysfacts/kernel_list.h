// The kernel-release lists of the precompiled modules ("blkshot26_modules.lst",
// "fsguard.lst"): data files of the resource archive or of the package bundle, one
// release a line.
//
//   std::vector<std::string> releases;
//   ReadKernelListResource(releases, "blkshot26_modules.lst");
#pragma once

#include <string>
#include <vector>

// Appends the lines of the named list (line ends and a CR before them cut, empty lines
// kept). A list that cannot be extracted is logged as an error line and adds nothing.
void ReadKernelListResource(std::vector<std::string>& list, const char* name);
