// The distribution the program runs on, told by the distribution table "def_config" of the
// resource archive: each entry names a release file, a text to find in it and the LV_ flags
// that choose the package tool, the dkms arguments and the checks. The first entry that
// matches the machine gives the system id and its flags; detection runs once per process.
//
//   if (TestDefConfigFlag(LV_NO_OSTREL)) setenv("OST_SERVERLESS", "1", 1);
//   std::string headers = GetKernelHeadersPackage();   // "linux-headers-6.1.0-18-amd64"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/sysfacts/system_flags.h"

// One system id of the table, in the order the ids first appear in the file.
struct DefConfigEntry {
  std::string id;
  std::string file;    // the release file; empty when the table gives none
  std::string substr;  // the text to find in it; empty: the file's existence matches
  std::uint32_t flags = 0;
};

// The detected distribution.
struct SystemInfo {
  std::string systemId;  // a table id, "unknown-deb", "unknown-rpm", "unknown-zypper",
                         // "unknown"; empty only when detection stopped on an error
  std::uint32_t flags = 0;
  std::string kernelRelease;  // uname's release at detection; empty when uname failed
  std::uint32_t kernelVersionCode = 0;

  // True when any bit of the mask is set in the flags.
  bool HasFlag(std::uint32_t mask) const { return (flags & mask) != 0; }
};

// The process's record, filled on the first call from the shipped table. Extraction
// failures of the table (FatalError, NoResourceError) pass through and leave it unfilled.
const SystemInfo& DetectSystem();
// True when any bit of the mask is set in the detected flags.
bool TestDefConfigFlag(std::uint32_t mask);
// The detected system id, or null when it is empty.
const char* GetDetectedSystemName();

// Parses a table file into `entries` (appending new ids, updating known ones); false when
// the file cannot be opened, the list then unchanged.
bool ReadDefConfig(const char* path, std::vector<DefConfigEntry>& entries);
// Reads the first of the table files that opens and matches the machine's release files
// against it; an empty release means uname's.
SystemInfo MatchDefConfig(const char* const* paths, std::size_t count, const std::string& release);

// The running kernel's release and version code, asked of uname at each call.
std::string GetKernelRelease();
std::uint32_t GetKernelVersionCode();
// The package with the running kernel's headers: the RPM devel package with
// LV_USE_YUM_INSTALL, else the Debian headers package with LV_USE_APT_INSTALL, else empty.
std::string GetKernelHeadersPackage();
// The Debian headers metapackage of the kernel's flavour; empty without LV_USE_APT_INSTALL.
std::string GetKernelHeadersMetapackage();
// Whether apt knows a package of that name (logged).
bool CheckToolAvailable(const std::string& name);

// The path ldd shows for `library` in `program`'s list, or empty.
std::string FindLibraryByLdd(const std::string& library, const std::string& program);
// The version of the running C library ("2.36"), or none when it cannot be told.
std::optional<std::string> GetGlibcVersion();
