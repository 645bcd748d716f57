// What the boot order and the boot-entry lists share: the free-number search and the
// list text.
//
//   if (Common::Error e = Uefi::Detail::CreateNewEntry(Obtain(), entries_, entry)) return e;
#pragma once

#include <memory>

#include "core/error/error.h"
#include "kmod/uefi/boot_order.h"

namespace Uefi::Detail {

// After `obtained` (the list's read): an entry for the smallest number not in the list.
// A failed read becomes 0x12F0010 with it as the reason; so does a list that holds all
// 65536 numbers. `entry` changes only on success.
Common::Error CreateNewEntry(const Common::Error& obtained, const BootEntryList& entries,
                             std::shared_ptr<BootEntry>& entry);
// "(3 1 10 )".
void AppendListText(const BootEntryList& entries, Common::String& text);

}  // namespace Uefi::Detail
