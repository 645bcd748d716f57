// The version of this setup program, printed by --version, logged at start and end of
// every run and carried by its product-information record. The numbers come from the
// project version in the top CMakeLists.txt.
//
//   std::printf("%i.%i.%i\n", kSetupVersionMajor, kSetupVersionMinor, kSetupVersionBuild);
#pragma once

inline constexpr int kSetupVersionMajor = MV_SETUP_VERSION_MAJOR;
inline constexpr int kSetupVersionMinor = MV_SETUP_VERSION_MINOR;
inline constexpr int kSetupVersionBuild = MV_SETUP_VERSION_BUILD;
