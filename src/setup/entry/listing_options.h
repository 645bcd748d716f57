// The listing options that end the run before the root check: the kernel releases of the
// precompiled modules and the selectable components of install.xml.
//
//   std::string reason;
//   if (Options().componentsList) return PrintComponentsList(reason);
#pragma once

#include <string>

// Prints each offered feature of the "install.xml" resource (basefeature 0, not
// "DepotServer") as a line; 0, or 1 with the reason on standard error when the resource
// is missing or damaged; `reason` then holds that line without its newline, for the
// report's result.
int PrintComponentsList(std::string& reason);
// Prints each kernel release of a precompiled module list ("blkshot26_modules.lst",
// "fsguard.lst") as a line; a list that cannot be read prints nothing.
void PrintKernelModuleList(const char* listName);
