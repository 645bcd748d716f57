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

// What the free-space check measures of a directory: its device (false when it cannot be
// stat'ed, with the result in `result`) and the df output (the exit status).
struct FreeSpaceProbe {
  std::function<bool(const char* dir, dev_t& device, int& result)> statDir;
  std::function<int(const char* dir, std::string& output)> availableKiB;
};
FreeSpaceProbe SystemFreeSpaceProbe();

// Automatic updates only: each product directory must have its share of free space on
// its device; throws Common::Error 0x2E40004 when one has not. A directory that cannot be
// measured ends the check without error.
void ValidateFreeSpace(const FreeSpaceProbe& probe);

// --auto-update: free space, leaving the service's cgroup, forced module-unload skip.
void PrepareAutoUpdate();
