// The error codes of the UEFI variable library (facility 0x12F). Every operation of the
// library returns a Common::Error instead of throwing; callers test its code.
//
//   Common::Error e = variable->Obtain();
//   if (e.Code() == Uefi::kErrorNotFound) { /* the variable does not exist */ }
#pragma once

#include <cstdint>

namespace Uefi {

inline constexpr std::uint32_t kErrorInvalidState = 0x12F0003;    // saved before loaded or set
inline constexpr std::uint32_t kErrorBootPath = 0x12F0005;        // a device path node is missing
inline constexpr std::uint32_t kErrorNotImplemented = 0x12F0006;  // no variable interface
inline constexpr std::uint32_t kErrorBootSignature = 0x12F0007;   // wrong partition signature
inline constexpr std::uint32_t kErrorNotFound = 0x12F0008;        // the variable does not exist
inline constexpr std::uint32_t kErrorAccess = 0x12F000A;  // a file cannot be opened or listed
inline constexpr std::uint32_t kErrorSize = 0x12F000B;    // short transfer or size out of range
inline constexpr std::uint32_t kErrorFormat = 0x12F000D;  // bytes that do not form the structure
inline constexpr std::uint32_t kErrorClone = 0x12F000F;   // a boot entry cannot be copied
inline constexpr std::uint32_t kErrorNoFreeNumber = 0x12F0010;  // no boot-entry number found
inline constexpr std::uint32_t kErrorWrite = 0x12F0011;         // a write or create failed

}  // namespace Uefi
