/*
 * Turns reg-value elements into entries and writes these into the registry, with failures raised
 * as Common::Error. An entry is parsed by its constructor, waits in an owning list and is applied
 * later: its root is opened, the key path created, and the value written once the install
 * variables in its text are replaced. The variables sit in one map shared by the whole process, so
 * InitInstallVariables has to run before an entry that names one is applied.
 */
#include "engine/registry/registry_entry.h"

#include <cstdlib>
#include <map>
#include <string>

#include "config/registry/reg_helpers.h"
#include "config/registry/reg_mount.h"
#include "core/base/run_value.h"
#include "core/diag/safe_assert.h"
#include "core/text/format_string.h"
#include "core/text/narrow_copy.h"
#include "files/posix/posix_dir.h"

namespace {

constexpr const char* kSource =
    "products/vaultkit/install/msi/linux_install/mvsetup_utils/registry_entry";

// Name to value, both 8-bit, ordered by the bytes of the name; filled once per run.
std::map<std::string, std::string>& InstallVariables() {
  static auto* variables = new std::map<std::string, std::string>;  // lives until exit
  return *variables;
}

// InitInstallVariables adds with emplace, which keeps an existing key, so a new path takes hold
// only after this callback has emptied the map.
const Common::RunValue kVariables([] { InstallVariables().clear(); });

[[noreturn]] void RaiseParseError(const char16_t* pattern, const Common::String& argument) {
  const Common::String text = FormatString(pattern, {argument});
  throw Common::Error(kRegistryEntryParseError, text.c_str(), MV_SITE("RegistryEntry"));
}

// Makes one unit of each byte, so the result is as long as the input; ExpandInstallVariables
// counts on that length. The cast stops sign extension: byte 0xC3 becomes U+00C3, not U+FFC3.
Common::String Widen(const std::string& bytes) {
  Common::String wide;
  for (const char byte : bytes) wide.push_back(static_cast<unsigned char>(byte));
  return wide;
}

void Check(const Common::Error& error) {
  if (error) throw error;
}

XmlTag* TextChild(const char* name, const Common::String& text) {
  auto* child = new XmlTag(name);
  child->Text[0] = text;
  return child;
}

// A value text that still names a variable after expansion names one that does not exist.
bool NamesUnknownVariable(const Common::String& value, const Common::String& expanded) {
  // The brackets must enclose the whole text: "[Other]" counts, "[Other]logs" and "[]" do not.
  return expanded == value && value.size() >= 3 && value.front() == u'[' && value.back() == u']';
}

}  // namespace

RegistryEntry::RegistryEntry(const XmlTag& element) {
  for (const XmlTag* child : element.Children) {
    // The conditional yields a temporary copy in both cases; binding it to a const reference keeps
    // it alive for the whole pass of the loop.
    const Common::String& text = child->Text.empty() ? Common::String() : child->Text[0];
    if (child->Name == "root") {
      root = text;
      // An empty root element fails here too; only an absent one gets as far as the check after
      // the loop.
      if (root != u"LOCAL_MACHINE" && root != u"CURRENT_USER") {
        RaiseParseError(u"Unknown root value: {0}", text);
      }
    } else if (child->Name == "key") {
      key = text;
    } else if (child->Name == "name") {
      name = text;
    } else if (child->Name == "value") {
      value = text;
    } else if (child->Name == "overwrite") {
      overwrite = text;
    } else if (child->Name == "type") {
      type = text;
    } else {
      RaiseParseError(u"Unknown tag name: {0}", Widen(child->Name));
    }
  }
  if (root.empty() || key.empty()) MV_SAFE_ASSERT_AT("!root.empty() && !key.empty()", kSource);
}

std::unique_ptr<XmlTag> RegistryEntry::ToXml() const {
  auto element = std::make_unique<XmlTag>("reg-value");
  const std::pair<const char*, const Common::String*> fields[] = {
      {"root", &root},           {"key", &key},  {"name", &name}, {"value", &value},
      {"overwrite", &overwrite}, {"type", &type}};
  for (const auto& [tag, text] : fields) {
    element->InsertChild(element->Text.size(), TextChild(tag, *text));
  }
  return element;
}

void RegistryEntry::Apply() const {
  // Shared with the opened tree, which reports its write-backs here; it is declared outside the
  // block so that it outlives the key handles.
  auto status = std::make_shared<Common::Registry::WriteBackStatus>(true);
  {
    std::unique_ptr<Common::RegKey> top = OpenRegistryRoot(*this, status);
    std::unique_ptr<Common::RegKey> target;
    Check(Common::CreateRegistryKeyRecursive(*top, key, target));
    if (!name.empty()) WriteValue(*target);
  }
  // Every handle is gone: the files the entry changed have been written back.
  Check(status->Take());
}

void RegistryEntry::WriteValue(Common::RegKey& target) const {
  std::unique_ptr<Common::RegValue> stored;
  const bool existed = !target.OpenValue(name.c_str(), stored);
  if (!existed) Check(target.CreateValue(name.c_str(), stored));
  // Only the exact text "0" keeps a value, and only one that was there before: a value created
  // just now is still filled in.
  if (existed && overwrite == u"0") return;
  Common::RegValueData current;
  Check(stored->GetValue(current));
  // Numbers are handled before the kind check below, so they replace a stored value of another
  // kind. "42" is stored as 42, "-1" as 4294967295, and text without leading digits as 0.
  if (type == u"number") {
    const std::unique_ptr<char[]> digits = NarrowCopy(value.c_str());
    Check(stored->SetValue(static_cast<std::uint32_t>(std::atoi(digits.get()))));
    return;
  }
  // A string entry never replaces a value of another kind.
  const Common::String* text = std::get_if<Common::String>(&current);
  if (text == nullptr) return;
  const Common::String expanded = ExpandInstallVariables(value);
  // A plain text or a resolved variable is written. An unresolved reference is not: it only
  // removes a stored text equal to it, and another stored text stays.
  if (!NamesUnknownVariable(value, expanded)) {
    Check(stored->SetValue(expanded));
  } else if (*text == value) {
    // The value still holds the unexpanded reference an earlier run wrote: take it away.
    stored.reset();
    Check(target.DeleteValue(name.c_str()));
  }
}

void AddRegistryEntry(RegistryEntryList& list, const XmlTag& element) {
  list.push_back(std::make_unique<RegistryEntry>(element));
}

void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry) {
  // The list owns its own copy, so the source entry may be changed or deleted afterwards.
  list.push_back(std::make_unique<RegistryEntry>(entry));
}

void ClearRegistryEntries(RegistryEntryList& list) { list.clear(); }

void DestroyRegistryEntries(RegistryEntryList& list) {
  list.clear();
  list.shrink_to_fit();
}

std::unique_ptr<Common::RegKey> OpenRegistryRoot(
    const RegistryEntry& entry, const Common::Registry::WriteBackStatusPtr& status) {
  const std::uint64_t root =
      entry.root == u"LOCAL_MACHINE" ? Common::HKEY_LOCAL_MACHINE : Common::HKEY_CURRENT_USER;
  std::unique_ptr<Common::RegKey> key;
  Check(status ? Common::Registry::OpenRegistryTree(key, root, status)
               : Common::OpenPredefinedKey(key, root));
  return key;
}

void InitInstallVariables() {
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  // On this and the later early returns the variable stays undefined, and WriteValue then treats
  // "[CommonAppDataFolder]" as an unknown reference.
  if (current == nullptr) return;
  std::unique_ptr<rio_dir> data(current->OpenSpecialDir(SpecialDir::kVarLib));
  if (data == nullptr || data->Failed()) return;
  const std::unique_ptr<char[]> path = NarrowCopy(data->GetDirPath());
  if (path == nullptr) return;
  std::string folder = path.get();
  if (folder.empty() || folder.back() != '/') folder += '/';
  InstallVariables().emplace("[CommonAppDataFolder]", folder);
}

Common::String ExpandInstallVariables(const Common::String& value) {
  for (const auto& [variable, replacement] : InstallVariables()) {
    const std::size_t at = value.find(Widen(variable));
    if (at == Common::String::npos) continue;
    // With the folder "/var/lib/", "[CommonAppDataFolder]app\logs" becomes "/var/lib/app/logs".
    // The slashes are turned in the whole text, but only if a variable was found.
    Common::String result = value;
    result.replace(at, variable.size(), Widen(replacement));
    for (char16_t& unit : result) {
      if (unit == u'\\') unit = u'/';
    }
    return result;
  }
  return value;
}
