// The compilers behind the running kernel and on the machine: the package that owns the
// kernel, the version of the installed gcc, and the gcc version /proc/version names, which
// the prerequisite checks compare for kernels built by other compilers (kernel-lt,
// kernel-ml).
//
//   std::string kernelGcc, installedGcc;
//   if (!CompareGccVersions(kernelGcc, installedGcc)) ...;   // "4.8.5" against "9.3.1"
#pragma once

#include <string>

// The name of the package owning /lib/modules/<release>/kernel/kernel, asked of rpm; empty
// without LV_USE_YUM_INSTALL, without a release or without that path. Logged.
std::string get_kernel_package_rpm();
// The word after "gcc version" in "gcc -v"'s output; empty when gcc cannot tell.
std::string GetInstalledGccVersion();
// The first line of /proc/version from one character after the key up to the next blank;
// empty when the file, the key or a blank after it is missing.
std::string ReadProcVersionWord(const char* key);
// ReadProcVersionWord "gcc version", else "(GCC)".
std::string GetKernelGccVersion();
// Fills both versions; true only when both are known and equal (a difference is logged).
bool CompareGccVersions(std::string& kernelVersion, std::string& installedVersion);
