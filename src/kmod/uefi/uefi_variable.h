// UEFI firmware variables on Linux, read and written through efivarfs where it is mounted,
// else through the old sysfs interface. A variable object loads its data on first need
// (Obtain) and writes it back (Save); saving empty data deletes the variable. Nothing is
// thrown: every operation returns a Common::Error of facility 0x12F (uefi_errors.h).
//
//   auto var = Uefi::CreateVariable(Uefi::EfiGlobalVariableGuid(), u"SecureBoot", 0);
//   const std::uint8_t* data = nullptr;
//   std::size_t size = 0;
//   if (!var->GetData(data, size) && size == 1 && data[0] == 1) { /* Secure Boot is on */ }
//
// Exists() is false only when reading failed with kErrorNotFound; on any other failure,
// on a machine without any UEFI interface too, a variable "exists". Callers that must
// know test the result of reading (GetData, Obtain), as the Secure Boot detection does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Uefi {

// The most data a variable holds, in both interfaces.
inline constexpr std::size_t BUFFER_LEN = 1024;
// A name must be shorter than this many UTF-16 units (the record's name field and NUL).
inline constexpr std::size_t EfiVariableNameMaxLen = 512;

// 8be4df61-93ca-11d2-aa0d-00e098032b8c, the vendor GUID of BootOrder, SecureBoot and the
// Boot#### entries.
const Common::Guid& EfiGlobalVariableGuid();

class Variable {
 public:
  Variable(const Common::Guid& guid, Common::String name, std::uint64_t attributes);
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
  virtual ~Variable();

  // Loads the data once: a loaded or freshly set object never reads again.
  virtual Common::Error Obtain() = 0;
  // Writes the data: creates, updates or (empty data) deletes the variable. Needs the
  // object to be loaded or set (kErrorInvalidState otherwise).
  virtual Common::Error Save() = 0;

  // Obtain, then the data; on failure `data` and `size` keep what the caller set.
  Common::Error GetData(const std::uint8_t*& data, std::size_t& size);
  bool Exists();
  Common::Error Delete();
  Common::Error SetData(const std::uint8_t* bytes, std::size_t length);

  const Common::Guid& Guid() const { return guid_; }
  const Common::String& Name() const { return name_; }
  std::uint64_t Attributes() const { return attributes_; }

 protected:
  bool IsValid() const { return valid_; }
  void MarkValid() { valid_ = true; }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  std::vector<std::uint8_t>& MutableData() { return data_; }
  void SetAttributes(std::uint64_t attributes) { attributes_ = attributes; }

 private:
  bool valid_ = false;
  std::vector<std::uint8_t> data_;
  Common::Guid guid_;
  Common::String name_;
  std::uint64_t attributes_;
};

// Always returns an object; a sysfs object whose record layout could not be detected
// returns that failure from Obtain and Save.
std::shared_ptr<Variable> CreateVariable(const Common::Guid& guid, const Common::String& name,
                                         std::uint64_t attributes);

namespace Linux {

// An efivarfs object when efivarfs is mounted, else a sysfs one.
std::shared_ptr<Variable> CreateVariable(const Common::Guid& guid, const Common::String& name,
                                         std::uint64_t attributes);
bool IsEfivarfsPresent();
// The first efivarfs mount of the mount table, read once per run; empty when none.
Common::String GetEfivarfsMountPoint();
// "<name>-<GUID in lower case>", for example
// "BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c".
Common::String MakeVariableFileName(const Common::String& name, const Common::Guid& guid);

}  // namespace Linux
}  // namespace Uefi
