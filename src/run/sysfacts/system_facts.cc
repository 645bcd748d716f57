/*
 * Reads the kernel release and turns release strings into comparable codes and header package
 * names. The Debian names come from the text of the release, with apt asked only where Proxmox
 * offers two candidates; the RPM name comes from the package that owns a file of that kernel.
 * Nothing is cached here, so each question to apt or rpm runs a command again.
 */
#include "run/sysfacts/system_facts.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string_view>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/sysfacts/system_flags.h"

namespace {

// The release a test put in place of uname's: the first line of the named file.
std::string ReleaseFromFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  // A file that cannot be opened gives an empty release, the same answer as a failing uname.
  if (file == nullptr) return {};
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  SafeFClose(file);
  std::string release = read ? line : "";
  while (!release.empty() && (release.back() == '\n' || release.back() == '\r')) release.pop_back();
  return release;
}

// Pairs the package that owns a kernel's files with the base name its "-devel" package is built
// from.
struct KernelFamily {
  const char* owner;
  const char* base;
};

constexpr KernelFamily kKernelFamilies[] = {
    {"kernel-plus-core", "kernel-plus"},
    {"kernel-ml-core", "kernel-ml"},
    {"kernel-lt-core", "kernel-lt"},
    {"kernel-uek-core", "kernel-uek"},
    {"kernel-uek-modules-core", "kernel-uek"},
    {"kernel-modules-core", "kernel"},
    {"kernel-core", "kernel"},
};

std::string KernelFamilyBase(const std::string& owner) {
  for (const KernelFamily& family : kKernelFamilies) {
    // Whole names are compared, so the order of the table does not matter. An owner not listed,
    // such as "kernel-uek", serves as its own base.
    if (owner == family.owner) return family.base;
  }
  return owner;
}

}  // namespace

std::string GetUnameRelease() {
  const std::string& file = Common::GetSystemPath(Common::SystemPath::kUnameRelease);
  if (!file.empty()) return ReleaseFromFile(file);
  utsname name{};
  if (uname(&name) != 0) return {};
  return name.release;
}

std::uint32_t VersionTextToCode(const char* text) {
  int major = 0;
  int minor = 0;
  int patch = 0;
  // Reading stops at the first character that does not fit: "5.10.0-28-amd64" gives 5, 10 and 0,
  // so 0x50A00. "6.1" gives 0x60100, "6" gives 0.
  if (text == nullptr || std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) < 2) return 0;
  return static_cast<std::uint32_t>(major) << 16 | static_cast<std::uint32_t>(minor) << 8 |
         static_cast<std::uint32_t>(patch);
}

bool IsAptPackageAvailable(const std::string& name) {
  std::string output;
  const int status = Common::CommandRunner::Current().Run(
      "apt list -a " + ShellQuote(name) + " 2>&1", {}, &output);
  // apt can exit with 0 without having found a package, so the name must also appear in the
  // output.
  return status == 0 && output.find(name) != std::string::npos;
}

std::string GetDebKernelHeadersPackage(const std::string& release, std::uint32_t flags) {
  if ((flags & LV_PROXMOX_VIRTUAL_ENVIRONMENT) != 0 && release.find("-pve") != std::string::npos) {
    // The order is the preference: "proxmox-headers-" wins when apt knows both. When it knows
    // neither, the general name below is used.
    for (const char* prefix : {"proxmox-headers-", "pve-headers-"}) {
      const std::string name = prefix + release;
      if (IsAptPackageAvailable(name)) return name;
    }
  }
  return "linux-headers-" + release;
}

std::string GetDebHeadersMetapackageName(const std::string& release) {
  const std::size_t dash = release.find('-');
  if (dash == std::string::npos) return {};
  const std::size_t plus = release.find('+');
  std::string flavour;
  // With a "+" before the first dash, all text after that dash is the flavour: "6.6.20+rpt-rpi-v8"
  // gives "rpi-v8". Otherwise a second dash is needed: "5.10.0-28-cloud-amd64" gives
  // "cloud-amd64", and "6.1.0-custom" gives an empty name.
  if (plus != std::string::npos && plus < dash) {
    flavour = release.substr(dash + 1);
  } else {
    const std::size_t second = release.find('-', dash + 1);
    if (second == std::string::npos) return {};
    flavour = release.substr(second + 1);
  }
  if (flavour.empty()) return {};
  if (flavour == "pve") {
    return IsAptPackageAvailable("proxmox-default-headers") ? "proxmox-default-headers"
                                                            : "pve-headers";
  }
  return "linux-headers-" + flavour;
}

std::string GetRpmKernelDevelPackage(const std::string& release) {
  if (release.empty()) return "kernel-devel";
  std::string result = "kernel-devel-" + release;
  const std::string tree =
      Common::GetSystemPath(Common::SystemPath::kLibModules) + "/" + release + "/kernel/kernel";
  struct stat info {};
  // Without this file there is no owner to ask for, so the plain "kernel-devel-" name stands and
  // rpm is not run.
  if (stat(tree.c_str(), &info) != 0) return result;
  const std::string owner = QueryRpmOwnerName(tree);
  // An owner "kernel-uek-core" gives "kernel-uek-devel-" and the release.
  if (!owner.empty()) result = KernelFamilyBase(owner) + "-devel-" + release;
  return result;
}

std::string QueryRpmOwnerName(const std::string& path) {
  std::string owner;
  // The query format has no line end, so the name of a single owner arrives ready to use, without
  // trimming.
  const int status = Common::CommandRunner::Current().Run(
      "rpm -q --qf %{NAME} -f " + ShellQuote(path) + " 2>/dev/null", {}, &owner);
  // Two owners print two names; a message is no name either.
  if (status != 0 || owner.find('\n') != std::string::npos || owner.size() > 1023) return {};
  return owner;
}
