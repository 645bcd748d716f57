// The BootOrder variable as a list of boot entries.
#include "kmod/uefi/boot_order.h"

#include <iterator>
#include <set>
#include <vector>

#include "core/text/fixed_number.h"
#include "kmod/uefi/boot_list_impl.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/boot_order";

constexpr const char16_t* kBootOrderName = u"BootOrder";
// Non-volatile, boot-service and run-time access.
constexpr std::uint64_t kBootOrderAttributes = 7;

// Drops the elements of `number` but the one at `keep` (which may be end()).
void DropNumber(BootEntryList& entries, std::uint16_t number, BootEntryList::iterator keep) {
  for (auto it = entries.begin(); it != entries.end();) {
    // Erasing from a std::list invalidates only the erased element's iterator, so `keep` stays
    // valid through the whole loop, and erase returns the element to go on with.
    it = it != keep && (*it)->GetNumber() == number ? entries.erase(it) : std::next(it);
  }
}

}  // namespace

Common::Error Detail::CreateNewEntry(const Common::Error& obtained, const BootEntryList& entries,
                                     std::shared_ptr<BootEntry>& entry) {
  if (obtained) {
    return Detail::WithReason(Common::Error(kErrorNoFreeNumber, MV_SITE("CreateNew")), obtained);
  }
  // The set sorts the numbers and merges duplicates, so the loop below finds the first gap by
  // counting along. For 3, 0, 1, 1 it visits 0, 1, 3, stops at 3 because 2 is expected, and
  // returns 2.
  std::set<std::uint16_t> taken;
  for (const auto& e : entries) taken.insert(e->GetNumber());
  std::uint32_t number = 0;
  for (std::uint16_t used : taken) {
    if (used != number) break;
    ++number;
  }
  // The counter is wider than 16 bits so that a full list can take it to 65536, which is caught
  // here before the cast would turn it into 0.
  if (number > 0xFFFF) return Common::Error(kErrorNoFreeNumber, MV_SITE("CreateNew"));
  return CreateBootEntry(static_cast<std::uint16_t>(number), entry);
}

void Detail::AppendListText(const BootEntryList& entries, Common::String& text) {
  text.push_back(u'(');
  for (const auto& e : entries) {
    char16_t digits[8] = {};
    FormatDecimalWord(digits, e->GetNumber(), kFormatNul);
    text.append(digits).push_back(u' ');
  }
  text.push_back(u')');
}

Common::Error CreateBootOrder(std::shared_ptr<BootOrder>& order) {
  auto made = std::make_shared<BootOrderImpl>();
  order = made;
  return made->Obtain();
}

Common::Error BootOrderImpl::Obtain() {
  // A bound variable marks the read as done; later calls repeat its kept result and do not touch
  // the list, so changes made in memory survive.
  if (variable_) return read_error_;
  variable_ = CreateVariable(EfiGlobalVariableGuid(), kBootOrderName, 0);
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const Common::Error read = variable_->GetData(data, size);
  // A missing variable is sorted out before the read error is looked at. Its error is not kept in
  // read_error_, which would otherwise stop Commit from ever creating BootOrder.
  if (!variable_->Exists()) return {};
  if (read) {
    read_error_ = read;
    return read;
  }
  // Each entry is a little-endian 16-bit number: 03 00 0A 00 gives 3 and 10. An odd last byte is
  // ignored. The entries are not read here, so the list can name numbers that have no Boot####
  // variable.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    std::shared_ptr<BootEntry> entry;
    CreateBootEntry(Detail::LoadLe<std::uint16_t>(data + i), entry);
    entries_.push_back(std::move(entry));
  }
  return {};
}

Common::Error BootOrderImpl::Commit() {
  // A list that was never read must not replace the firmware's boot order.
  if (read_error_) return read_error_;
  // Obtain binds the variable with attributes 0, which is enough for reading; one that does not
  // exist yet is bound anew with the attributes it is to be created with.
  if (!variable_ || !variable_->Exists()) {
    variable_ = CreateVariable(EfiGlobalVariableGuid(), kBootOrderName, kBootOrderAttributes);
  }
  std::vector<std::uint8_t> data;
  for (const auto& e : entries_) Detail::AppendLe(data, e->GetNumber());
  return variable_->SetData(data.data(), data.size());
}

Common::Error BootOrderImpl::Dump(Common::String& text) {
  if (Common::Error e = Obtain()) return e;
  Detail::AppendListText(entries_, text);
  return {};
}

Common::Error BootOrderImpl::CreateNew(std::shared_ptr<BootEntry>& entry) {
  return Detail::CreateNewEntry(Obtain(), entries_, entry);
}

Common::Error BootOrderImpl::Erase(BootEntryList::iterator position) {
  entries_.erase(position);
  return {};
}

Common::Error BootOrderImpl::Insert(BootEntryList::iterator position,
                                    const std::shared_ptr<BootEntry>& entry) {
  if (read_error_) return read_error_;
  // The new element goes in before the old ones are dropped, because `position` may point at one
  // of those. Putting 10 before 3 in (3 1 10 ) gives (10 3 1 10 ) and then (10 3 1 ). If the write
  // fails, the list in memory keeps the change.
  const auto inserted = entries_.insert(position, entry);
  DropNumber(entries_, entry->GetNumber(), inserted);
  return Commit();
}

Common::Error BootOrderImpl::Remove(const std::shared_ptr<BootEntry>& entry) {
  // The return value is not needed, since a failed read is kept in read_error_ and checked next.
  Obtain();
  if (read_error_) return read_error_;
  // With end() as the element to keep, every match goes. The number is passed by value, so `entry`
  // may even refer to an element of this list.
  DropNumber(entries_, entry->GetNumber(), entries_.end());
  return Commit();
}

}  // namespace Uefi
