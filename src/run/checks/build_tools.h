// The checks made before kernel modules are built: the running kernel's build tree exists
// and gcc compiles a module object against it, a named tool answers "--version", and the
// kernel is newer than 2.6.8. The first two return their failure (code 0x2E40002, one
// message each) and never throw.
//
//   if (Common::Error e = check_build_dir()) ShowKernelModuleError(e);
//   if (Common::Error e = check_package("make")) ...;   // "Package 'make' is not installed..."
//   check_kernel_version();                              // FatalError on 2.6.8 and older
#pragma once

#include <cstdint>

#include "core/error/error.h"

inline constexpr std::uint32_t kBuildCheckFailed = 0x2E40002;

// Empty at once with --skip-prereq-check. Otherwise a compile of a one-line source against
// /lib/modules/<release>/build/include in a new private directory below /tmp, removed when
// it passed; after a failure the directory stays, and its test.log names the command and
// holds the compiler's output.
Common::Error check_build_dir();
// Empty when "<name> --version" exits with 0.
Common::Error check_package(const char* name);
// FatalError "You are running kernel version <release>. ..." for a kernel of 2.6.8 or older
// (or one whose version cannot be read).
void check_kernel_version();
