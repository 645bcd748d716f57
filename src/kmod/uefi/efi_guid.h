// The 16-byte image of a GUID inside firmware structures (variable records, partition
// signatures): u32, u16, u16 little-endian, then eight bytes, the same bytes as
// Common::Guid holds. CopyGuid moves a GUID between the two forms field by field.
//
//   Uefi::EfiGuid image;
//   Uefi::CopyGuid(Uefi::EfiGlobalVariableGuid(), image);  // 61 DF E4 8B CA 93 D2 11 ...
#pragma once

#include <array>
#include <cstdint>

#include "core/crypto/guid.h"
#include "core/error/error.h"

namespace Uefi {

using EfiGuid = std::array<std::uint8_t, 16>;

// Both always succeed.
Common::Error CopyGuid(const Common::Guid& source, EfiGuid& target);
Common::Error CopyGuid(const EfiGuid& source, Common::Guid& target);

}  // namespace Uefi
