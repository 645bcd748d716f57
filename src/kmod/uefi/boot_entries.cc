// The lists of the Boot#### variables present, through sysfs or efivarfs.
#include <memory>

#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/text/parse.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"
#include "kmod/uefi/boot_list_impl.h"
#include "kmod/uefi/boot_order.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/boot_entries";

constexpr std::size_t kNumberDigits = 4;

Common::Error NotImplemented() {
  return Detail::MessageError(kErrorNotImplemented, MSG_UEFI_NOT_IMPLEMENTED, MV_SITE("Obtain"));
}

}  // namespace

// The first comparison also proves that at least four characters exist, so the second substr
// cannot throw. Characters after the fourth digit are ignored, which lets a name with a GUID
// behind it pass: "Boot000A-..." gives 10, while "BootOrder" fails because "Orde" is no hex
// number.
bool ParseBootEntryNumber(const char16_t* name, std::uint16_t& number) {
  if (name == nullptr) return false;
  const std::u16string_view text(name);
  if (text.substr(0, 4) != u"Boot") return false;
  const Common::String digits(text.substr(4, kNumberDigits));
  std::uint64_t value = 0;
  if (!ParseNumber(value, digits.c_str(), 16)) return false;
  number = static_cast<std::uint16_t>(value);
  return true;
}

Common::Error CreateBootEntriesEnumerator(std::shared_ptr<BootEntriesEnumerator>& enumerator) {
  if (Linux::IsEfivarfsPresent()) {
    enumerator = std::make_shared<BootEntriesEnumeratorLinuxEvfs>();
  } else {
    enumerator = std::make_shared<BootEntriesEnumeratorLinux>();
  }
  return enumerator->Obtain();
}

// The list is passed by reference, so the number search sees the entries that this very call to
// Obtain has just read, in whatever order the arguments are evaluated.
Common::Error BootEntriesEnumeratorImpl::CreateNew(std::shared_ptr<BootEntry>& entry) {
  return Detail::CreateNewEntry(Obtain(), entries_, entry);
}

Common::Error BootEntriesEnumeratorImpl::Dump(Common::String& text) {
  if (Common::Error e = Obtain()) return e;
  Detail::AppendListText(entries_, text);
  return {};
}

Common::Error BootEntriesEnumeratorImpl::ListDirectory(const Common::String& path,
                                                       std::uint32_t type) {
  // Cleared before the directory is opened, so a failed listing leaves an empty list and not the
  // previous one. Iterators from an earlier Begin are invalid after this.
  entries_.clear();
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  std::unique_ptr<rio_dir> dir(cwd->OpenDir(path.c_str()));
  // A directory that cannot be opened gives the same error as a machine without UEFI; only a
  // missing iterator is reported as an access error.
  if (!dir || dir->Failed()) return NotImplemented();
  std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
  if (!it) return Common::Error(kErrorAccess, MV_SITE("Obtain"));
  // Only the number decides: the entry looks its variable up under the global GUID.
  for (; !it->Failed(); it->Next()) {
    std::uint16_t number = 0;
    if (it->GetType() != type || !ParseBootEntryNumber(it->GetName(), number)) continue;
    std::shared_ptr<BootEntry> entry;
    // Exists reads the variable but ignores a failure to parse it, so an entry with damaged
    // content is still listed and its number still counts as taken.
    if (CreateBootEntry(number, entry) || !entry || !entry->Exists()) continue;
    entries_.push_back(std::move(entry));
  }
  return {};
}

// Sysfs shows each variable as a directory and efivarfs shows it as a regular file, hence the
// different type filter in the two Obtain methods.
Common::Error BootEntriesEnumeratorLinux::Obtain() {
  if (!IsUefiSystem()) return NotImplemented();
  return ListDirectory(
      FromSystemFileName(Common::GetSystemPathC(Common::SystemPath::kEfiSysfsVars)),
      FileType::kDirectory);
}

Common::Error BootEntriesEnumeratorLinuxEvfs::Obtain() {
  if (!IsUefiSystem() || !Linux::IsEfivarfsPresent()) return NotImplemented();
  return ListDirectory(Linux::GetEfivarfsMountPoint(), FileType::kRegular);
}

}  // namespace Uefi
