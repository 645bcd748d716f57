// Boot#### entries: finding, reading, writing, copying and dumping one variable.
#include "kmod/uefi/boot_entry.h"

#include <cctype>

#include "core/diag/safe_assert.h"
#include "core/text/fixed_number.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/boot_entry";

// Non-volatile, boot-service and run-time access.
constexpr std::uint64_t kEntryAttributes = 7;

// The bytes are copied into the caller's vector, so they do not depend on the variable's own
// buffer later. On failure the vector keeps its former content.
Common::Error ReadData(Variable& variable, std::vector<std::uint8_t>& data) {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  Common::Error e = variable.GetData(bytes, size);
  if (!e) data.assign(bytes, bytes + size);
  return e;
}

}  // namespace

BootEntryImpl::BootEntryImpl(std::uint16_t number, Common::String suffix)
    : number_(number), suffix_(std::move(suffix)) {}

Common::Error CreateBootEntry(std::uint16_t number, std::shared_ptr<BootEntry>& entry) {
  entry = std::make_shared<BootEntryImpl>(number, Common::String());
  return {};
}

// Works as a small state machine over suffix_. For number 10 it gives "000A" from an empty suffix,
// "000a" from "000A", and empty from "000a". For number 16 the form "0010" has no letters, so
// there is no second spelling.
Common::String BootEntryImpl::NextNameVariant() const {
  if (suffix_.empty()) {
    char16_t digits[8] = {};
    FormatHexWord(digits, number_, kFormatNul);
    return digits;
  }
  Common::String lower = suffix_;
  for (char16_t& c : lower) {
    // Only ASCII units go to tolower, whose argument must fit an unsigned char; other units stay
    // as they are.
    if (c < 0x80) c = static_cast<char16_t>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower != suffix_ ? lower : Common::String();
}

// Besides building the name, this fixes the suffix when none is set, so that the next call to
// NextNameVariant moves on to the lower-case form.
Common::String BootEntryImpl::GetVariableName() {
  if (suffix_.empty()) suffix_ = NextNameVariant();
  return u"Boot" + suffix_;
}

Common::Error BootEntryImpl::FindVariable(std::vector<std::uint8_t>& data) {
  for (;;) {
    variable_ = CreateVariable(EfiGlobalVariableGuid(), GetVariableName(), kEntryAttributes);
    Common::Error e = ReadData(*variable_, data);
    // Only "not found" leads to the next spelling. Success and every other failure end the search
    // here, with variable_ bound to the spelling that gave the result.
    if (e.Code() != kErrorNotFound) return e;
    suffix_ = NextNameVariant();
    // When all spellings are used up, suffix_ is empty again and variable_ stays bound to the last
    // one tried. VariableMissing depends on that binding, and a later Commit starts again from the
    // upper-case name.
    if (suffix_.empty()) return e;
  }
}

Common::Error BootEntryImpl::Obtain() {
  std::vector<std::uint8_t> data;
  bool have_data = false;
  if (!variable_) {
    if (Common::Error e = FindVariable(data)) return e;
    have_data = true;
  }
  // A load option without nodes counts as not read yet.
  if (!load_options_->GetNodes().empty()) return {};
  if (!have_data) {
    if (Common::Error e = ReadData(*variable_, data)) return e;
  }
  // The data is parsed into a new object, so a failure in Fill leaves the current load option and
  // optional data unchanged.
  auto fresh = std::make_shared<LoadOptionsImpl>();
  DataCursor cursor(data.data(), data.size());
  if (Common::Error e = fresh->Fill(cursor)) return e;
  // Fill has moved the cursor past the load option; whatever remains behind it is the optional
  // data.
  optional_data_.assign(cursor.position, cursor.position + cursor.remaining);
  load_options_ = std::move(fresh);
  return {};
}

// False while no variable is bound, so it tells something only after Obtain or FindVariable has
// run.
bool BootEntryImpl::VariableMissing() { return variable_ && !variable_->Exists(); }

Common::Error BootEntryImpl::ObtainIfExists() {
  Common::Error e = Obtain();
  // Obtain must come first because it binds the variable that VariableMissing looks at. A variable
  // that exists but cannot be read or parsed still returns its error.
  return VariableMissing() ? Common::Error() : e;
}

// The result of Obtain is dropped on purpose of binding the variable only: one that exists with
// unreadable content still counts as existing.
bool BootEntryImpl::Exists() {
  Obtain();
  return variable_ && variable_->Exists();
}

// Returns the bytes of the variable itself, so changes made through SetOptionalData or the load
// option do not show here before Commit. Nothing is parsed, so malformed content can be fetched
// too.
Common::Error BootEntryImpl::GetRawData(std::vector<std::uint8_t>& data) {
  return variable_ ? ReadData(*variable_, data) : FindVariable(data);
}

Common::Error BootEntryImpl::GetOptionalData(std::vector<std::uint8_t>& data) {
  if (Common::Error e = Obtain()) return e;
  data = optional_data_;
  return {};
}

Common::Error BootEntryImpl::SetOptionalData(const std::vector<std::uint8_t>& data) {
  // The stored content has to be read before the new data is set; otherwise the Obtain inside
  // Commit could read the variable and overwrite the caller's bytes.
  if (Common::Error e = ObtainIfExists()) return e;
  optional_data_ = data;
  return {};
}

Common::Error BootEntryImpl::GetLoadOptions(std::shared_ptr<LoadOptions>& option) {
  Common::Error e = Obtain();
  if (VariableMissing()) {
    // While the variable is missing, each call starts a new empty option that replaces the one
    // before, and Commit writes the one handed out last.
    load_options_ = std::make_shared<LoadOptionsImpl>();
  } else if (e) {
    return e;
  }
  option = load_options_;
  return {};
}

Common::Error BootEntryImpl::SetLoadOptions(const std::shared_ptr<LoadOptions>& option) {
  const auto* source = dynamic_cast<const LoadOptionsImpl*>(option.get());
  // A null pointer or another class behind the interface fails the cast and is refused before the
  // entry changes.
  if (!MV_SAFE_ASSERT(source != nullptr))
    return Common::Error(kErrorFormat, MV_SITE("SetLoadOptions"));
  if (Common::Error e = ObtainIfExists()) return e;
  load_options_ = std::make_shared<LoadOptionsImpl>(*source);
  return {};
}

Common::Error BootEntryImpl::Delete() {
  // Binds through FindVariable and not Obtain, so an entry whose content does not parse can still
  // be deleted.
  if (!variable_) {
    std::vector<std::uint8_t> data;
    if (Common::Error e = FindVariable(data)) return e;
  }
  return variable_->Delete();
}

// Checks the load option before anything is written, so one that fails Verify never reaches the
// firmware. An existing variable is written under the spelling it was found with.
Common::Error BootEntryImpl::Commit() {
  if (Common::Error e = ObtainIfExists()) return e;
  if (Common::Error e = load_options_->Verify()) {
    return Detail::WithReason(Common::Error(kErrorFormat, MV_SITE("Commit")), e);
  }
  if (!variable_ || !variable_->Exists()) {
    variable_ = CreateVariable(EfiGlobalVariableGuid(), GetVariableName(), kEntryAttributes);
  }
  std::vector<std::uint8_t> data;
  load_options_->Serialize(data);
  // The optional data follows the serialized load option directly, the same layout that Obtain
  // splits when it reads.
  data.insert(data.end(), optional_data_.begin(), optional_data_.end());
  return variable_->SetData(data.data(), data.size());
}

Common::Error BootEntryImpl::CloneData(const std::shared_ptr<BootEntry>& target) {
  auto* other = dynamic_cast<BootEntryImpl*>(target.get());
  if (!MV_SAFE_ASSERT(other != nullptr)) return Common::Error(kErrorClone, MV_SITE("CloneData"));
  if (Obtain()) return Common::Error(kErrorClone, MV_SITE("CloneData"));
  // The source has to exist, but the target may be missing. The target is read before its content
  // is replaced, so that its first read cannot undo the copy later. Each failure is reported as
  // kErrorClone.
  if (other->ObtainIfExists()) return Common::Error(kErrorClone, MV_SITE("CloneData"));
  other->load_options_ = std::make_shared<LoadOptionsImpl>(*load_options_);
  other->optional_data_ = optional_data_;
  return {};
}

Common::Error BootEntryImpl::Dump(Common::String& text) {
  std::shared_ptr<BootEntry> fresh;
  // A new entry for the same number is formatted, which keeps uncommitted changes of this object
  // out of the text.
  CreateBootEntry(number_, fresh);
  return FormatBootEntry(fresh, text);
}

std::list<std::shared_ptr<BootEntry>> BootEntryImpl::GetCaseVariants() {
  std::list<std::shared_ptr<BootEntry>> variants;
  // Exists also settles which spelling this entry uses. Without that, an empty suffix would make
  // the loop begin with the entry's own upper-case name. An entry bound to "000A" can yield
  // "000a"; one bound to "000a" yields nothing.
  if (!Exists()) return variants;
  for (Common::String name = NextNameVariant(); !name.empty();) {
    auto variant = std::make_shared<BootEntryImpl>(number_, name);
    if (!variant->Exists()) break;
    name = variant->NextNameVariant();
    variants.push_back(std::move(variant));
  }
  return variants;
}

Common::Error FormatBootEntry(const std::shared_ptr<BootEntry>& entry, Common::String& text) {
  char16_t digits[8] = {};
  // The heading shows the number in decimal although the variable name has it in hex: Boot000A
  // appears as 10. Text appended before a later failure stays in the output.
  FormatDecimalWord(digits, entry->GetNumber(), kFormatNul);
  text.append(u"---- ").append(digits).append(u" ----\r\n");
  std::shared_ptr<LoadOptions> option;
  if (Common::Error e = entry->GetLoadOptions(option)) return e;
  FormatLoadOptions(option, text);
  std::vector<std::uint8_t> data;
  if (Common::Error e = entry->GetRawData(data)) return e;
  if (!data.empty()) {
    text.append(u"Hex dump\r\n");
    for (std::uint8_t byte : data) {
      char16_t hex[4] = {};
      FormatHexByte(hex, byte, kFormatNul);
      text.append(hex).append(u" ");
    }
  }
  text.append(u"\r\n");
  return {};
}

}  // namespace Uefi
