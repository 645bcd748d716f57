// Registry values a feature declares ("reg-value" elements of install.xml, also kept in the
// uninstall metadata) and writes into the registry when its transaction commits. A value
// text may name an install variable in brackets; the only one is "[CommonAppDataFolder]".
//
//   InitInstallVariables();
//   RegistryEntryList entries;
//   AddRegistryEntry(entries, *regValueElement);   // Common::Error 0x2E40001 when bad
//   for (const auto& entry : entries) entry->Apply();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/registry/registry.h"
#include "config/registry/write_status.h"
#include "core/text/common_string.h"
#include "files/xml/xml_tag.h"

// The error code of a "reg-value" element that cannot be read.
inline constexpr std::uint32_t kRegistryEntryParseError = 0x2E40001;

class RegistryEntry {
 public:
  // Reads a "reg-value" element: its children "root", "key", "name", "value", "overwrite"
  // and "type", in any order, each holding its field as text. A root other than
  // "LOCAL_MACHINE" or "CURRENT_USER" ("Unknown root value: {0}") and a child of another
  // name ("Unknown tag name: {0}") raise Common::Error 0x2E40001; a missing root or key is
  // reported as a failed check and kept.
  explicit RegistryEntry(const XmlTag& element);

  // A new "reg-value" element with all six children, which the constructor reads back.
  std::unique_ptr<XmlTag> ToXml() const;
  // Creates the key path and writes the value (see the .cc for the rules of overwrite,
  // numbers, variables and deletion); registry failures, a failed write-back of the file
  // among them, are raised as Common::Error.
  void Apply() const;

  Common::String root;
  Common::String key;
  Common::String name;  // empty: only the key is made
  Common::String value;
  Common::String overwrite;         // "0" keeps an existing value
  Common::String type = u"string";  // "number": a 32-bit number

 private:
  void WriteValue(Common::RegKey& target) const;
};

using RegistryEntryList = std::vector<std::unique_ptr<RegistryEntry>>;

void AddRegistryEntry(RegistryEntryList& list, const XmlTag& element);
void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry);
// Deletes every entry and empties the list; Destroy also frees the list's storage.
void ClearRegistryEntries(RegistryEntryList& list);
void DestroyRegistryEntries(RegistryEntryList& list);

// The key of the entry's root: HKEY_LOCAL_MACHINE for exactly "LOCAL_MACHINE", else
// HKEY_CURRENT_USER; raises the Common::Error of the open. A `status` receives the
// outcome of the tree's write-backs once every handle of it is gone.
std::unique_ptr<Common::RegKey> OpenRegistryRoot(
    const RegistryEntry& entry, const Common::Registry::WriteBackStatusPtr& status = nullptr);

// Defines "[CommonAppDataFolder]" as the common application data directory with a
// trailing "/" ("/var/lib/"); an existing definition stays.
void InitInstallVariables();
// The value text with the first install variable it names replaced and its backslashes
// turned into "/"; unchanged when it names none.
Common::String ExpandInstallVariables(const Common::String& value);
