// One Boot#### variable of the firmware as an object: it finds its variable (the number in
// upper-case hex digits, then in lower case), reads it on first use into a load option and
// the optional data behind it, lets the caller read and replace both, checks and writes the
// variable back, deletes it, copies its content into another entry, and dumps it as text.
//
//   std::shared_ptr<Uefi::BootEntry> entry;
//   Uefi::CreateBootEntry(10, entry);                  // Boot000A, or else Boot000a
//   std::shared_ptr<Uefi::LoadOptions> option;
//   if (!entry->GetLoadOptions(option)) {
//     option->SetDescription(u"Linux");
//     Common::Error written = entry->Commit();
//   }
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "kmod/uefi/load_options.h"
#include "kmod/uefi/uefi_variable.h"

namespace Uefi {

class BootEntry {
 public:
  virtual ~BootEntry() = default;
  // Copies this entry's load option and optional data into `target` (written by the
  // target's Commit).
  virtual Common::Error CloneData(const std::shared_ptr<BootEntry>& target) = 0;
  virtual Common::Error GetOptionalData(std::vector<std::uint8_t>& data) = 0;
  virtual Common::Error SetOptionalData(const std::vector<std::uint8_t>& data) = 0;
  // The entry's own load option, shared: changes through it change the entry.
  virtual Common::Error GetLoadOptions(std::shared_ptr<LoadOptions>& option) = 0;
  virtual Common::Error SetLoadOptions(const std::shared_ptr<LoadOptions>& option) = 0;
  virtual Common::Error Delete() = 0;
  virtual Common::Error Commit() = 0;
  // The variable as stored (read afresh), as FormatBootEntry shows it.
  virtual Common::Error Dump(Common::String& text) = 0;
  virtual std::uint16_t GetNumber() = 0;
  virtual Common::Error GetRawData(std::vector<std::uint8_t>& data) = 0;
  virtual bool Exists() = 0;
  // The entries of the other spellings of the name that exist as well.
  virtual std::list<std::shared_ptr<BootEntry>> GetCaseVariants() = 0;
};

class BootEntryImpl final : public BootEntry {
 public:
  // `suffix`: the hex digits of the variable name to use; empty to find them.
  BootEntryImpl(std::uint16_t number, Common::String suffix);

  Common::Error CloneData(const std::shared_ptr<BootEntry>& target) override;
  Common::Error GetOptionalData(std::vector<std::uint8_t>& data) override;
  Common::Error SetOptionalData(const std::vector<std::uint8_t>& data) override;
  Common::Error GetLoadOptions(std::shared_ptr<LoadOptions>& option) override;
  Common::Error SetLoadOptions(const std::shared_ptr<LoadOptions>& option) override;
  Common::Error Delete() override;
  Common::Error Commit() override;
  Common::Error Dump(Common::String& text) override;
  std::uint16_t GetNumber() override { return number_; }
  Common::Error GetRawData(std::vector<std::uint8_t>& data) override;
  bool Exists() override;
  std::list<std::shared_ptr<BootEntry>> GetCaseVariants() override;

  // Reads the variable into the load option once (while the option has no node, again).
  Common::Error Obtain();
  // Obtain, where a variable that does not exist counts as success.
  Common::Error ObtainIfExists();
  // Binds the variable, trying each spelling of the name, and reads its data.
  Common::Error FindVariable(std::vector<std::uint8_t>& data);
  // "Boot" and the suffix (the upper-case form when none is set yet).
  Common::String GetVariableName();
  // The next spelling to try: upper case when none is set, then its lower-case form when
  // that differs; empty when there is none.
  Common::String NextNameVariant() const;

 private:
  bool VariableMissing();

  std::shared_ptr<LoadOptionsImpl> load_options_ = std::make_shared<LoadOptionsImpl>();
  std::shared_ptr<Variable> variable_;
  std::vector<std::uint8_t> optional_data_;
  std::uint16_t number_;
  Common::String suffix_;
};

// A new entry for the number (no variable bound yet); always succeeds.
Common::Error CreateBootEntry(std::uint16_t number, std::shared_ptr<BootEntry>& entry);

// Appends "---- <number> ----", the load option's text and a hex dump of the variable.
Common::Error FormatBootEntry(const std::shared_ptr<BootEntry>& entry, Common::String& text);

}  // namespace Uefi
