// The variable base, the factory that picks the back end, the efivarfs mount point and
// the variable file names.
#include "kmod/uefi/uefi_variable.h"

#include <mntent.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "core/base/run_value.h"
#include "core/linux/system_paths.h"
#include "kmod/uefi/uefi_backend_impl.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr std::size_t kMountEntryBuffer = 4096;

// Initialised at compile time, so it is ready even for code that runs while other static objects
// are being built.
constinit Detail::ProcessOnce<Common::String> mount_point;

Common::String FindEfivarfsMount() {
  FILE* table = setmntent(Common::GetSystemPathC(Common::SystemPath::kProcMounts), "r");
  // An unreadable mount table gives the same empty result as a table without efivarfs. It is kept
  // for the run, and the factory then turns to sysfs.
  if (table == nullptr) return {};
  Common::String found;
  struct mntent entry {};
  char buffer[kMountEntryBuffer];
  while (getmntent_r(table, &entry, buffer, sizeof buffer) != nullptr) {
    if (entry.mnt_type != nullptr && std::string_view(entry.mnt_type) == "efivarfs") {
      // The entry's strings lie in the local buffer, so the path is copied out before the function
      // returns.
      found = Detail::WidenBytes(entry.mnt_dir);
      break;
    }
  }
  endmntent(table);
  return found;
}

Common::Guid ParseGlobalGuid() {
  Common::Guid guid;
  if (!Common::Guid::Parse(guid, "8be4df61-93ca-11d2-aa0d-00e098032b8c")) guid = Common::Guid();
  return guid;
}

const Common::RunValue kRun(&Detail::ResetVariableState);

}  // namespace

const Common::Guid& EfiGlobalVariableGuid() {
  // Built on the first call, under the language's own guard for local statics, so static
  // initialisers in other files may call this too.
  static const Common::Guid guid = ParseGlobalGuid();
  return guid;
}

Variable::Variable(const Common::Guid& guid, Common::String name, std::uint64_t attributes)
    : guid_(guid), name_(std::move(name)), attributes_(attributes) {}

Variable::~Variable() = default;

// The pointer leads into the object's own data: it is good until the next SetData or Delete, or
// until the object goes.
Common::Error Variable::GetData(const std::uint8_t*& data, std::size_t& size) {
  Common::Error e = Obtain();
  if (e) return e;
  data = data_.data();
  size = data_.size();
  return e;
}

bool Variable::Exists() { return Obtain().Code() != kErrorNotFound; }

Common::Error Variable::Delete() {
  data_.clear();
  // Save refuses an object that was neither loaded nor set; marking it valid allows a deletion
  // without reading the variable first.
  valid_ = true;
  return Save();
}

Common::Error Variable::SetData(const std::uint8_t* bytes, std::size_t length) {
  // With a length of 0 the pointer is not used and may be null. The Save below then deletes the
  // variable, just as Delete does.
  if (length == 0) {
    data_.clear();
  } else {
    data_.assign(bytes, bytes + length);
  }
  // Set before saving, so if Save fails the object still holds the new data and Save can be called
  // again.
  valid_ = true;
  return Save();
}

std::shared_ptr<Variable> CreateVariable(const Common::Guid& guid, const Common::String& name,
                                         std::uint64_t attributes) {
  return Linux::CreateVariable(guid, name, attributes);
}

namespace Linux {

std::shared_ptr<Variable> CreateVariable(const Common::Guid& guid, const Common::String& name,
                                         std::uint64_t attributes) {
  // The mount point is looked up once, so objects created during a run all get the same back end,
  // even if efivarfs is mounted or unmounted meanwhile.
  if (IsEfivarfsPresent()) return std::make_shared<LinuxVariableEvfs>(guid, name, attributes);
  return std::make_shared<LinuxVariable>(guid, name, attributes);
}

bool IsEfivarfsPresent() { return !GetEfivarfsMountPoint().empty(); }

Common::String GetEfivarfsMountPoint() { return mount_point.Get(FindEfivarfsMount); }

Common::String MakeVariableFileName(const Common::String& name, const Common::Guid& guid) {
  std::string text = Common::Guid::ToString(guid);
  // The kernel writes the GUID in lower case in these names. The inner cast is needed because
  // tolower is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + u"-" + Detail::WidenBytes(text.c_str());
}

}  // namespace Linux

void Detail::ResetVariableState() { mount_point.Reset(); }

}  // namespace Uefi
