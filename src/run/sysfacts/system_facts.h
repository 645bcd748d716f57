// Facts of the running system that detection and the kernel-module steps build on: the
// kernel release (uname), its comparable version code, whether apt knows a package, and
// the names of the packages that hold a kernel's headers on RPM and Debian systems.
//
//   std::string release = GetUnameRelease();              // "5.10.0-28-amd64"
//   std::uint32_t code = VersionTextToCode("4.4.302");     // 0x4052E
//   GetDebHeadersMetapackageName(release);                 // "linux-headers-amd64"
#pragma once

#include <cstdint>
#include <string>

// The release field of uname(2), empty when it fails; never raises.
std::string GetUnameRelease();
// "%d.%d.%d" read from the text: major << 16 | minor << 8 | patch (a missing patch counts
// 0, the patch is not limited to 8 bits); 0 when fewer than two numbers are read.
std::uint32_t VersionTextToCode(const char* text);
// "apt list -a <name> 2>&1" exits with 0 and its output holds the name.
bool IsAptPackageAvailable(const std::string& name);
// "linux-headers-<release>"; on Proxmox (the flag and "-pve" in the release) the
// "proxmox-headers-" or "pve-headers-" package when apt knows it.
std::string GetDebKernelHeadersPackage(const std::string& release, std::uint32_t flags);
// "linux-headers-<flavour>" for the text after the release's second "-" (after the first
// when a "+" comes before it); "proxmox-default-headers" or "pve-headers" for pve; empty
// when the release has no flavour.
std::string GetDebHeadersMetapackageName(const std::string& release);
// The name of the package that owns the file, as rpm tells it ("rpm -q --qf %{NAME} -f");
// empty when rpm knows no single owner.
std::string QueryRpmOwnerName(const std::string& path);
// "<base>-devel-<release>", the base named by the package that owns the release's
// "/lib/modules/<release>/kernel/kernel" ("kernel" when rpm cannot tell).
std::string GetRpmKernelDevelPackage(const std::string& release);
