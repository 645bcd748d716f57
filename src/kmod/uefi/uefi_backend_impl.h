// The two back ends behind Uefi::Variable and what they share: the sysfs back end
// (LinuxVariable: one directory per variable holding the kernel's efi_variable record in
// "raw_var", control files "new_var" and "del_var"), the efivarfs back end
// (LinuxVariableEvfs: one file per variable, a 4-byte attribute word and the data), and
// the kernel record in its two layouts (64-bit and 32-bit kernels).
//
//   Uefi::LinuxVariable var(guid, u"BootOrder", 7);   // what CreateVariable makes on sysfs
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/error/error.h"
#include "files/iface/dir.h"
#include "kmod/uefi/efi_guid.h"
#include "kmod/uefi/uefi_variable.h"

namespace Uefi {

// Accessors over one kernel efi_variable record; all bytes zero when made.
class EfiVariable {
 public:
  virtual ~EfiVariable() = default;
  virtual const std::uint8_t* GetName() const = 0;
  // A name of EfiVariableNameMaxLen units or more is a failed check and is cut to the
  // field (no NUL then).
  virtual void SetName(const Common::String& name) = 0;
  virtual void SetGuid(const EfiGuid& guid) = 0;
  virtual std::uint64_t GetDataSize() const = 0;
  virtual const std::uint8_t* GetData() const = 0;
  // Data over BUFFER_LEN bytes is a failed check and is cut; the rest of the field is
  // zeroed and DataSize set to the bytes copied.
  virtual void SetData(const std::vector<std::uint8_t>& data) = 0;
  virtual void SetAttributes(std::uint32_t attributes) = 0;
  virtual std::uint8_t* GetRecord(std::size_t& size) = 0;
};

// The kernel's packed struct efi_variable, little-endian, of a 64-bit kernel ...
struct EfiVariableStructX64 {
  static constexpr std::size_t kNameOffset = 0;
  static constexpr std::size_t kGuidOffset = 1024;
  static constexpr std::size_t kDataSizeOffset = 1040;
  using DataSize = std::uint64_t;
  static constexpr std::size_t kDataOffset = 1048;
  static constexpr std::size_t kStatusOffset = 2072;
  static constexpr std::size_t kAttributesOffset = 2080;
  static constexpr std::size_t kSize = 2084;
};
// ... and of a 32-bit kernel.
struct EfiVariableStructX86 {
  static constexpr std::size_t kNameOffset = 0;
  static constexpr std::size_t kGuidOffset = 1024;
  static constexpr std::size_t kDataSizeOffset = 1040;
  using DataSize = std::uint32_t;
  static constexpr std::size_t kDataOffset = 1044;
  static constexpr std::size_t kStatusOffset = 2068;
  static constexpr std::size_t kAttributesOffset = 2072;
  static constexpr std::size_t kSize = 2076;
};

enum class RecordLayout { kNone = 0, kX86 = 1, kX64 = 2 };

// A new all-zero record of the layout (X86 for kNone).
std::unique_ptr<EfiVariable> MakeEfiVariable(RecordLayout layout);

class LinuxVariable final : public Variable {
 public:
  LinuxVariable(const Common::Guid& guid, const Common::String& name, std::uint64_t attributes);
  Common::Error Obtain() override;
  Common::Error Save() override;

  // The record as last read or written (null when layout detection failed).
  EfiVariable* Record() { return record_.get(); }

 private:
  // The variables directory and, inside it, the variable's own directory.
  Common::Error GetVariableDirectory(std::unique_ptr<rio_dir>& vars, std::unique_ptr<rio_dir>& out);

  std::unique_ptr<EfiVariable> record_;
  Common::Error init_error_;
};

class LinuxVariableEvfs final : public Variable {
 public:
  using Variable::Variable;
  Common::Error Obtain() override;
  Common::Error Save() override;
};

namespace Detail {

// The sysfs variables directory, checked once per run; each call hands out a new object
// for it.
Common::Error InitUefiVarsDirectory(std::unique_ptr<rio_dir>& out);
// The record layout, detected once per run from the first readable raw_var.
Common::Error InitLayout(RecordLayout& layout);
// The efivarfs mount point as a directory (not cached).
Common::Error OpenEfivarfsDirectory(std::unique_ptr<rio_dir>& out);

}  // namespace Detail
}  // namespace Uefi
