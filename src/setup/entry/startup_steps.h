// The self-contained steps of the program entry's start-up: the user's desktop
// variables, the program's names, the block-device unload flag of the product
// configuration, the FIPS decision and the automatic-update preparations with the
// free-space check.
//
//   SetDesktopVariables();
//   Options().fipsMode = DecideFipsMode(Options().fipsMode);
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// TOLVINST_ROOT_DESKTOP, and for a sudo caller TOLVINST_USR_DESKTOP/_UID/_GID.
void SetDesktopVariables();

// The base name of a path.
std::string BaseName(const char* path);
// Cuts ".inst" off the text when its first occurrence ends the text; true when cut.
bool CutInstSuffix(char* text);

// True when the exported-variables file sets SKIP_TVBLK_UNLOAD=1 on an "export" line; a
// missing file gives false.
bool ReadSkipTvblkUnloadFlag(const std::string& configPath);

// The FIPS mode to use: the option's value when it is 0 or more, else the stored product
// setting, else the operating system's state; logged.
int DecideFipsMode(int optionValue);

// The device of a directory (false when it cannot be stat'ed, with stat's result in
// `result`): stat(2), unless a test gives the devices of its machine.
using DirectoryDevice = std::function<bool(const char* dir, dev_t& device, int& result)>;
bool StatDirectoryDevice(const char* dir, dev_t& device, int& result);

// Automatic updates only: each product directory must have its share of free space on
// its device, as df reports it (run through the command runner); throws Common::Error
// 0x2E40004 when one has not. A directory that cannot be measured ends the check without
// error.
void ValidateFreeSpace(const DirectoryDevice& deviceOf = StatDirectoryDevice);

// --auto-update: free space, leaving the service's cgroup, forced module-unload skip.
void PrepareAutoUpdate();
