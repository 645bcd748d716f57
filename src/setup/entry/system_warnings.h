// The warning about system configurations known to break the kernel modules or the
// backups, shown once on the install road before the kernel check: known kernel problems,
// device nodes missing from /dev, the UTF-8 file-name module, the compiler of the kernel,
// swap in a file. It never stops the installation.
//
//   ShowSystemWarnings();   // nothing when nothing was found
//   std::string list = CollectSystemWarnings();   // "* <finding>\n" per finding
#pragma once

#include <string>
#include <vector>

// Builds the list and shows it (on screen, or printed), and logs it; nothing when empty.
void ShowSystemWarnings();
// "* " + finding + "\n" for every check that finds something, in the order of the checks.
std::string CollectSystemWarnings();

// The single checks: each the finding's text, or empty. Every one reads the machine anew
// and swallows its own failures.
// The known kernel problems of the release, one finding each, in the order of the tests.
std::vector<std::string> CheckKnownKernelProblems(const std::string& release);
std::string CheckDeviceNodes();
std::string CheckUtf8Module();
std::string CheckKernelCompilerMatch();
std::string CheckSwapFileSupport();
// /proc/swaps lists a swap that is a file, or whose name is no /dev path.
bool HasSwapFile();
