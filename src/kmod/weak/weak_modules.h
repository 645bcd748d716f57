// Installing a module through the distribution's weak-modules script: a dkms build made
// for another kernel of the running kernel's Red Hat release stream is linked into the
// running kernel's weak-updates directory, and the link's target gets the SELinux type of
// kernel modules.
//
//   if (!InstallModuleViaWeakModules("fsguard", "1.1-1602")) ...   // the user was told
#pragma once

#include <sys/utsname.h>

#include <string>

// True when the module was linked into the running kernel through weak-modules.
bool InstallModuleViaWeakModules(const char* name, const char* version);

// Runs weak-modules on the module's build for the kernel directory `kernelDir` of the dkms
// tree; true when the module is linked for the running kernel (`system` from uname).
bool RunWeakModulesForKernelDir(const char* kernelDir, const char* name, const char* version,
                                const utsname& system);

// True when `path` is a symbolic link with a target; the target then gets the modules'
// SELinux context.
bool ResolveWeakModuleLink(const std::string& path, const char* kernelDir);

// Gives the file the SELinux type modules_object_t when SELinux is on (chcon).
void SetSelinuxModuleContext(const std::string& path);
