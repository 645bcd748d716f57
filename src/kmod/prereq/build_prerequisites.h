// What a module build needs and what a failed one means: the packages the installer asks
// the install driver for before the package transaction, the test of the build tools, the
// decision whether the file-protection module is installed at all, the gcc toolset an
// Oracle Linux UEK kernel needs, the explanation of a failed snapshot-module build, and
// small readers of kernel releases.
//
//   std::vector<std::string> packages;
//   CollectRequiredPackages(packages);      // "gcc", "make", ..., "bzip2"
//   if (!CheckRequiredBuildTools()) ...     // the weak-modules question comes next
#pragma once

#include <string>
#include <vector>

// The compiler can build against the kernel's build tree, make and perl run; the first
// missing tool is shown in an error box and false returned.
bool CheckRequiredBuildTools();
// Appends the packages a build needs: "dkms" and the headers package on CloudLinux
// without dkms; else gcc, make, perl (when not found), the headers package, the headers
// metapackage (when apt has it), elfutils-libelf-devel (yum, kernel 4.15 on), mokutil
// (when missing under Secure Boot) and bzip2.
void CollectRequiredPackages(std::vector<std::string>& list);
// What the file-protection decision takes of the program's options.
struct FsguardBuildOptions {
  bool disable = false;            // --disable-fs-guard
  bool force = false;              // --force-fs-guard
  bool allowExperimental = false;  // --allow-experimental-fs-guard
};

// Whether the file-protection module is installed: the options, the distribution table
// and the control script decide; the first answer holds for the run.
bool IsFsguardBuildEnabled(const FsguardBuildOptions& options);

// The requirement line of the UEK headers package that names a gcc toolset compiler
// ("gcc-toolset-12-gcc"), or empty.
std::string FindRequiredGccToolset();
// "gcc-toolset-<digits>-gcc..." ("-gcc" after one or more digits).
bool IsGccToolsetRequirement(const std::string& text);
// "gcc-toolset-<N>" when the system compiler's major version is not N, else empty.
std::string GetRequiredGccToolset(const std::string& requirement);

// The compiler-mismatch explanation from the module's dkms make.log, or empty.
std::string GetDkmsBuildErrorMessage(const char* module, const char* version);
// False only when the detected distribution has a standard kernel (major.minor) and the
// running kernel is another one.
bool IsStandardKernelForOs();

// The release contains ".el8", ".el7.", ".el6." or ".el5".
bool IsElKernelRelease(const char* release);
// The release up to the first "." after its first "-" ("4.18.0-348" of
// "4.18.0-348.el8.x86_64"); empty without one.
std::string GetKernelBaseVersion(const std::string& release);
