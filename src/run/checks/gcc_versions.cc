/*
 * Finds the package that owns the running kernel's files and compares the compiler that built the
 * kernel with the installed one. The versions are cut as plain words from /proc/version and from
 * the output of "gcc -v", and CompareGccVersions brings them together. An empty string stands for
 * "not known" throughout, so callers must test for it.
 */
#include "run/checks/gcc_versions.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/sysfacts/system_facts.h"
#include "run/yum/yum_query.h"

std::string get_kernel_package_rpm() {
  if (!TestDefConfigFlag(LV_USE_YUM_INSTALL)) return {};
  const std::string release = GetKernelRelease();
  if (release.empty()) {
    TraceLog::Info("get_kernel_package_rpm: No kernelVersion, return empty string");
    return {};
  }
  const std::string path = Common::GetSystemPath(Common::SystemPath::kLibModules) + "/" + release +
                           "/" + "kernel/kernel";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    TraceLog::Info("get_kernel_package_rpm: No %s, return empty string", path.c_str());
    return {};
  }
  const std::string name = QueryRpmOwnerName(path);
  TraceLog::Info("get_kernel_package_rpm:POpen(%s) success, kernelPackageName '%s'",
                 ("rpm -q --qf %{NAME} -f " + ShellQuote(path)).c_str(), name.c_str());
  TraceLog::Info("get_kernel_package_rpm:kernelPackageName(%s)", name.c_str());
  return name;
}

std::string GetInstalledGccVersion() {
  // gcc prints its version on standard error, hence the redirection. From "gcc version 4.8.5
  // (GCC)" the scan takes "4.8.5"; the width of 63 leaves room for the terminating zero.
  for (const std::string& line : POpenLines("gcc -v 2>&1")) {
    char version[64] = {};
    if (std::sscanf(line.c_str(), "gcc version %63s", version) == 1) return version;
  }
  return {};
}

std::string ReadProcVersionWord(const char* key) {
  std::FILE* file = std::fopen(Common::GetSystemPathC(Common::SystemPath::kProcVersion), "r");
  if (file == nullptr) return {};
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  SafeFClose(file);
  const char* found = read ? std::strstr(line, key) : nullptr;
  // The test for the end of the line makes it valid to step over the one character after the key.
  // With "gcc version", 11 characters long, the word starts 12 past the match.
  if (found == nullptr || found[std::strlen(key)] == '\0') return {};
  const char* start = found + std::strlen(key) + 1;
  const char* blank = std::strchr(start, ' ');
  // The word must be followed by a blank; one that ends the line gives an empty result.
  return blank != nullptr ? std::string(start, blank) : std::string();
}

std::string GetKernelGccVersion() {
  std::string version = ReadProcVersionWord("gcc version");
  // The order matters: in "gcc version 4.8.5 (GCC) ) #1" both keys occur, and "(GCC)" would yield
  // ")".
  return version.empty() ? ReadProcVersionWord("(GCC)") : version;
}

// Both arguments are filled before any test, so the caller can report them after a false, which
// means either different or unknown. The comparison is by text: "4.8" and "4.8.5" differ.
bool CompareGccVersions(std::string& kernelVersion, std::string& installedVersion) {
  kernelVersion = GetKernelGccVersion();
  installedVersion = GetInstalledGccVersion();
  if (kernelVersion.empty()) {
    TraceLog::Warning("Cannot guess Gcc version used to build kernel");
    return false;
  }
  if (installedVersion.empty()) {
    TraceLog::Info("Cannot guess installed gcc version");
    return false;
  }
  if (kernelVersion != installedVersion) {
    TraceLog::Info("Kernel GCC version %s is different from installed GCC version %s",
                   kernelVersion.c_str(), installedVersion.c_str());
    return false;
  }
  return true;
}
