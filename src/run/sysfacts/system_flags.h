// The flags the distribution table gives a system (def_config, read by detection,
// detect/system_detect.h): they choose the package tool, the dkms arguments and the checks
// of a distribution. The facts of the system and detection both take them.
//
//   if ((flags & LV_PROXMOX_VIRTUAL_ENVIRONMENT) != 0) ...
#pragma once

#include <cstdint>

inline constexpr std::uint32_t LV_MANUAL = 0x1;
inline constexpr std::uint32_t LV_BROKEN_AUTOINSTALL = 0x2;
inline constexpr std::uint32_t LV_VIRTUOZZO = 0x4;
inline constexpr std::uint32_t LV_FORCE_CPIO = 0x8;
inline constexpr std::uint32_t LV_CONFIG_FROM_BOOT = 0x10;
inline constexpr std::uint32_t LV_TUNE_CJK_TERMINAL = 0x20;
inline constexpr std::uint32_t LV_CHECK_32BIT_PAM = 0x40;
inline constexpr std::uint32_t LV_DKMS_NO_CLEAN_KERNEL = 0x80;
inline constexpr std::uint32_t LV_KERNEL_SRC_IN_SOURCE = 0x100;
inline constexpr std::uint32_t LV_DEEP_RPMDB_CHECK = 0x200;
inline constexpr std::uint32_t LV_USE_YUM_INSTALL = 0x400;
inline constexpr std::uint32_t LV_USE_CIFS_MOUNT = 0x800;
inline constexpr std::uint32_t LV_UTF8_CHECK = 0x1000;
inline constexpr std::uint32_t LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL = 0x2000;
inline constexpr std::uint32_t LV_VIRTUOZZO_LINUX = 0x4000;
inline constexpr std::uint32_t LV_USE_APT_INSTALL = 0x8000;
inline constexpr std::uint32_t LV_NO_OSTREL = 0x10000;
inline constexpr std::uint32_t LV_BROKEN_GLIBC_RESOLVE = 0x20000;
inline constexpr std::uint32_t LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM = 0x40000;
inline constexpr std::uint32_t LV_INSTALL_JAVA8_FOR_TMS_VIA_APT = 0x80000;
inline constexpr std::uint32_t LV_TRY_TO_BUILD_FSGUARD = 0x100000;
inline constexpr std::uint32_t LV_NO_DKMS_CLOUD_LINUX = 0x200000;
inline constexpr std::uint32_t LV_CERT_EXTENDED_KEY = 0x400000;
inline constexpr std::uint32_t LV_DEBIAN11_LINUX = 0x800000;
inline constexpr std::uint32_t LV_PROXMOX_VIRTUAL_ENVIRONMENT = 0x1000000;
inline constexpr std::uint32_t LV_USE_ZYPPER_INSTALL = 0x2000000;
