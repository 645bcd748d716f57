/*
 * Converts a GUID between its typed fields and its firmware image; the integer fields go through
 * little-endian helpers at offsets 0, 4 and 6, so the two overloads undo each other.
 */
#include "kmod/uefi/efi_guid.h"

#include <cstring>

#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {

Common::Error CopyGuid(const Common::Guid& source, EfiGuid& target) {
  Detail::StoreLe(target.data(), source.Data1);
  Detail::StoreLe(target.data() + 4, source.Data2);
  Detail::StoreLe(target.data() + 6, source.Data3);
  // Data4 is already a byte array, so no byte order applies.
  std::memcpy(target.data() + 8, source.Data4, 8);
  return {};
}

Common::Error CopyGuid(const EfiGuid& source, Common::Guid& target) {
  target.Data1 = Detail::LoadLe<std::uint32_t>(source.data());
  target.Data2 = Detail::LoadLe<std::uint16_t>(source.data() + 4);
  target.Data3 = Detail::LoadLe<std::uint16_t>(source.data() + 6);
  std::memcpy(target.Data4, source.data() + 8, 8);
  return {};
}

}  // namespace Uefi
