// The firmware's boot order (the BootOrder variable) as a list of boot entries, the lists
// of the Boot#### variables present, and the two questions the setup program asks of the
// firmware: does the machine boot by UEFI, and is Secure Boot on.
//
//   if (Uefi::IsSecureBootEnabled()) { /* sign the kernel modules */ }
//
//   std::shared_ptr<Uefi::BootOrder> order;
//   Common::String text;
//   if (!Uefi::CreateBootOrder(order)) order->Dump(text);   // "(3 1 10 )"
//
// Insert and Remove write BootOrder at once; Erase changes only the list in memory. A
// boot order whose first read failed never writes: its changes return that failure.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "kmod/uefi/boot_entry.h"
#include "kmod/uefi/uefi_variable.h"

namespace Uefi {

using BootEntryList = std::list<std::shared_ptr<BootEntry>>;

class BootOrder {
 public:
  virtual ~BootOrder() = default;
  // Appends "(", each number in decimal followed by a blank, then ")".
  virtual Common::Error Dump(Common::String& text) = 0;
  // An entry for the smallest number not listed; nothing is written.
  virtual Common::Error CreateNew(std::shared_ptr<BootEntry>& entry) = 0;
  virtual BootEntryList::iterator Begin() = 0;
  virtual BootEntryList::iterator End() = 0;
  virtual Common::Error Erase(BootEntryList::iterator position) = 0;
  // Puts the entry before `position`, drops other elements of its number, writes.
  virtual Common::Error Insert(BootEntryList::iterator position,
                               const std::shared_ptr<BootEntry>& entry) = 0;
  // Drops every element of the entry's number, writes.
  virtual Common::Error Remove(const std::shared_ptr<BootEntry>& entry) = 0;
};

class BootOrderImpl final : public BootOrder {
 public:
  Common::Error Dump(Common::String& text) override;
  Common::Error CreateNew(std::shared_ptr<BootEntry>& entry) override;
  BootEntryList::iterator Begin() override { return entries_.begin(); }
  BootEntryList::iterator End() override { return entries_.end(); }
  Common::Error Erase(BootEntryList::iterator position) override;
  Common::Error Insert(BootEntryList::iterator position,
                       const std::shared_ptr<BootEntry>& entry) override;
  Common::Error Remove(const std::shared_ptr<BootEntry>& entry) override;

  // Reads BootOrder once per object; a missing BootOrder is an empty list.
  Common::Error Obtain();
  // Writes the list (an empty list deletes BootOrder).
  Common::Error Commit();

 private:
  std::shared_ptr<Variable> variable_;
  Common::Error read_error_;  // the failure of the first read, kept
  BootEntryList entries_;
};

// Makes a boot order (stored also when reading fails) and returns its Obtain.
Common::Error CreateBootOrder(std::shared_ptr<BootOrder>& order);

class BootEntriesEnumerator {
 public:
  // An entry for the smallest number no Boot#### variable has; nothing is written.
  virtual Common::Error CreateNew(std::shared_ptr<BootEntry>& entry) = 0;
  virtual ~BootEntriesEnumerator() = default;
  virtual Common::Error Dump(Common::String& text) = 0;
  virtual BootEntryList::iterator Begin() = 0;
  virtual BootEntryList::iterator End() = 0;
  // Lists the Boot#### variables afresh.
  virtual Common::Error Obtain() = 0;
};

class BootEntriesEnumeratorImpl : public BootEntriesEnumerator {
 public:
  Common::Error CreateNew(std::shared_ptr<BootEntry>& entry) override;
  Common::Error Dump(Common::String& text) override;
  BootEntryList::iterator Begin() override { return entries_.begin(); }
  BootEntryList::iterator End() override { return entries_.end(); }

 protected:
  // Replaces the list by the entries of the directory's entries of `type` whose names
  // are Boot#### names and whose variables exist.
  Common::Error ListDirectory(const Common::String& path, std::uint32_t type);

 private:
  BootEntryList entries_;
};

// Over the sysfs directory of variables.
class BootEntriesEnumeratorLinux final : public BootEntriesEnumeratorImpl {
 public:
  Common::Error Obtain() override;
};

// Over the efivarfs mount point.
class BootEntriesEnumeratorLinuxEvfs final : public BootEntriesEnumeratorImpl {
 public:
  Common::Error Obtain() override;
};

// The efivarfs enumerator when efivarfs is mounted, else the sysfs one; stored also when
// listing fails; returns its Obtain.
Common::Error CreateBootEntriesEnumerator(std::shared_ptr<BootEntriesEnumerator>& enumerator);

// True for "Boot" followed by one to four hex digits (blanks around them allowed) as the
// first four characters after it; the number goes to `number`.
bool ParseBootEntryNumber(const char16_t* name, std::uint16_t& number);

// Whether the variable interface works and BootOrder reads or does not exist; asked anew
// on each call.
bool IsUefiSystem();
// Whether SecureBoot holds the single byte 1; decided by the first call for the whole run.
bool IsSecureBootEnabled();

}  // namespace Uefi
