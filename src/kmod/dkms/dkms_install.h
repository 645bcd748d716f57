// The modules of one kernel-module package in the running kernel through dkms: the dkms
// install with its reactions to what dkms says (an earlier install or build removed, the
// precompiled tarball loaded, a build offered and run under a progress window), the test
// for precompiled modules of the running kernel, and the distribution's extra options.
//
//   if (FindPrecompiledModule("blkshot26", "0.8.78")) ...   // no build tools needed
//   bool installed = install_kernel_module("blkshot26", "0.8.78");
//
// Commands run through the process's command runner; what the user must know is shown
// through the operator. Nothing here throws.
#pragma once

#include <string>

// True when the modules are installed for the running kernel (or the kernel has no module
// support); false after the user has been told why not.
bool install_kernel_module(const char* name, const char* version);

// True when the module's dkms tree holds an entry named like the running kernel release;
// the precompiled tarball is loaded into the tree first when there is no tree.
bool FindPrecompiledModule(const char* name, const char* version);

// Loads /usr/lib/Tolvane/kernel_modules/<name>-<version>-all.tar.gz into the dkms tree;
// true when dkms exits with 0.
bool LoadModuleTarball(const char* name, const char* version);

// Appends the distribution's extra dkms arguments, each followed by one blank; false when
// the kernel sources the distribution needs cannot be prepared (the user has been shown
// why).
bool GetDkmsExtraOptions(std::string& options);
