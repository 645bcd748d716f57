// The removal side of the transaction: the order of removal, the packages other products
// keep, the superfluous packages of an upgrade, and the removal itself with the registry
// records and directories it leaves behind.
#include <unistd.h>

#include <algorithm>
#include <map>

#include "config/registry/reg_helpers.h"
#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "core/text/utf.h"
#include "engine/transaction/install_transaction.h"
#include "engine/transaction/transaction_text_impl.h"
#include "engine/uninstall/uninstall_record.h"
#include "resource/string_resource.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/package_progress.h"

namespace {

constexpr const char* kUnit = "products/vaultkit/install/msi/linux_install/install_transaction";
// Each subkey is one agent's record; RemoveAgentRecord tells them apart by their DisplayName
// value.
const Common::String kAgentInfoKey =
    u"SOFTWARE\\Tolvane\\KeepAndMend\\Settings\\MachineManager\\AgentInfo";

// Keeps the packages the predicate does not pick, in their order.
template <typename Picks>
void RemoveIf(std::vector<Package*>& packages, Picks picks) {
  // Only the pointers leave the list; the packages themselves are not deleted.
  packages.erase(std::remove_if(packages.begin(), packages.end(), picks), packages.end());
}

// The package names the other products' records list.
std::set<std::string> NamesOfOtherProducts(const std::vector<std::string>& uninstallDirs) {
  const char16_t* shortName = FindStringResource("product_short_name");
  // The slash marks the end of a directory name: with the short name "vault",
  // "/opt/vault/uninstall" is passed over, while "/opt/vaultplus/uninstall" is still read.
  const std::string key = (shortName != nullptr ? NarrowText(Common::String(shortName)) : "") + "/";
  std::set<std::string> names;
  for (const std::string& dir : uninstallDirs) {
    if (dir.find(key) != std::string::npos) continue;  // this product's own record
    const std::unique_ptr<XmlTag> record = LoadUninstallXmlIn(dir, nullptr);
    if (record == nullptr) continue;
    for (const XmlTag* child : record->Children) {
      if (child->Name == "package") names.insert(child->GetAttributeA("name", ""));
    }
  }
  return names;
}

// The names of the key's subkeys; false when the key cannot be opened.
bool SubkeyNames(const Common::String& path, std::vector<Common::String>& names) {
  std::unique_ptr<Common::RegKey::KeyIterator> keys;
  // An Error tests true on failure, so the first operand means that the enumeration could not be
  // started.
  if (Common::RegistryEnumKeys(Common::HKEY_LOCAL_MACHINE, path, keys) || keys == nullptr) {
    return false;
  }
  for (; keys->IsValid(); keys->Next()) {
    std::unique_ptr<Common::RegKey> key(keys->Get());
    Common::String name;
    // A subkey that cannot be opened or named is left out, and the enumeration goes on.
    if (key != nullptr && !key->GetName(name)) names.push_back(name);
  }
  return true;
}

// Whether the key has a "DisplayName" string holding `summary`.
bool NamesSummary(const Common::String& path, const Common::String& summary) {
  std::unique_ptr<Common::RegKey::ValueIterator> values;
  if (Common::RegistryEnumValues(Common::HKEY_LOCAL_MACHINE, path, values) || values == nullptr) {
    return false;
  }
  for (; values->IsValid(); values->Next()) {
    std::unique_ptr<Common::RegValue> value(values->Get());
    Common::String name;
    Common::RegValueData data;
    Common::String text;
    if (value == nullptr || value->GetName(name) || name != u"DisplayName") continue;
    // The order matters: GetValue fills the data that GetVariantString reads. The summary may be
    // any part of the display name, with case respected, so "Agent" is found in "Backup Agent 2".
    if (!value->GetValue(data) && Common::GetVariantString(data, text) &&
        text.find(summary) != Common::String::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

void InstallTransaction::DropPackagesOfOtherProducts() {
  DropPackagesListedIn(FindInstalledUninstallers());
}

void InstallTransaction::DropPackagesListedIn(const std::vector<std::string>& uninstallDirs) {
  const std::set<std::string> names = NamesOfOtherProducts(uninstallDirs);
  if (names.empty()) return;
  // Names alone are compared, so a package stays on the system even if the other product lists a
  // different version of it.
  RemoveIf(installList_.packages,
           [&](Package* package) { return names.count(NarrowText(package->GetName())) != 0; });
}

void InstallTransaction::SortForRemoval() {
  std::vector<Package*>& list = installList_.packages;
  std::map<Common::String, std::size_t> positions;  // the later of two equal names wins
  // Only requirements that are spelled like a package name of the list can be found here;
  // libraries and other capabilities have no influence on the order.
  for (std::size_t i = 0; i < list.size(); ++i) positions[list[i]->GetName().ToCommon()] = i;
  // In a cycle the swaps would never end. Two packages that require each other change places on
  // every further step; with a bound of 4 the fifth step reports the cycle and leaves the list in
  // the order it has then.
  const std::size_t bound = list.size() * list.size();
  std::size_t steps = 0;
  for (std::size_t current = 0; current < list.size();) {
    DependencyList requirements;
    list[current]->GetRequires(requirements);
    for (const std::unique_ptr<PackageDependency>& requirement : requirements) {
      const auto found = positions.find(requirement->GetName().ToCommon());
      // A required package that already stands later is in its right place, and a requirement on
      // the package itself is passed over by the same test.
      if (found == positions.end() || found->second >= current) continue;
      // The required package moves behind its dependent.
      const std::size_t required = found->second;
      // With B before A and A requiring B, the step at index 1 finds B at 0 and swaps them: A is
      // now removed first. Both positions must be written back, or later lookups would use the old
      // places.
      std::swap(list[current], list[required]);
      positions[list[required]->GetName().ToCommon()] = required;
      positions[list[current]->GetName().ToCommon()] = current;
      current = required;
      break;
    }
    ++current;
    if (current >= list.size()) break;
    if (++steps > bound) {
      MV_SAFE_ASSERT_AT("!\"Cycle dependency found in package-list!\"", kUnit);
      break;
    }
  }
}

void InstallTransaction::SelectSuperfluous(const InstallTransaction& newTransaction) {
  // The version plays no part: a package that the new transaction brings in another version is an
  // upgrade, not a leftover.
  RemoveIf(installList_.packages, [&](Package* package) {
    return newTransaction.installList_.FindByName(package->GetName()) != nullptr;
  });
  const std::set<std::string> obsoleted = newTransaction.CollectObsoletes();
  RemoveIf(installList_.packages, [&](Package* package) {
    return obsoleted.count(Common::ConvertToUtf8(package->GetName().ToCommon())) != 0;
  });
}

void InstallTransaction::RemovePackage(Package* package) {
  if (package->processed) return;
  ShowPackage(progress_, *package);
  // If this raises, the package stays unmarked and its agent record is kept, so a later call can
  // try again.
  installMethod_->Remove(package);
  package->processed = true;
  RemoveAgentRecord(*package);
}

void InstallTransaction::RemoveAgentRecord(const Package& package) {
  const Common::String summary = package.GetSummary().ToCommon();
  // An empty summary is part of every name: it identifies no record.
  if (summary.empty()) return;
  std::vector<Common::String> subkeys;
  if (!SubkeyNames(kAgentInfoKey, subkeys)) return;
  for (const Common::String& subkey : subkeys) {
    const Common::String path = kAgentInfoKey + u"\\" + subkey;
    // The first matching record ends the search, whether or not its deletion succeeds; a failed
    // deletion does not stop the removal of packages.
    if (!NamesSummary(path, summary)) continue;
    if (!Common::RegistryDeleteKey(Common::HKEY_LOCAL_MACHINE, path)) {
      TraceLog::Info("Delete agent registry key successful: %s\n",
                     Common::ConvertToUtf8(path).c_str());
    }
    return;
  }
  // Reached only when the records could be listed and none matched; a missing parent key returns
  // earlier without a message.
  TraceLog::Info("Agent registry key is not found: %s\n", Common::ConvertToUtf8(summary).c_str());
}

void InstallTransaction::RemovePackages(const std::vector<Package*>& packages,
                                        const RemovalCallback& removed) {
  const bool noDkms = TestDefConfigFlag(LV_NO_DKMS_CLOUD_LINUX);
  for (Package* package : packages) {
    // On such a system dkms is neither removed nor marked as processed, and the callback is not
    // told of it.
    if (noDkms && package->GetName() == Processor::String("dkms")) continue;
    try {
      // Remembered so that the callback hears only of packages this call removed, not of those an
      // earlier call had finished.
      const bool before = package->processed;
      RemovePackage(package);
      if (removed && !before && package->processed) removed(*package);
    } catch (const Error& error) {
      // The bare throw passes on the original object, so a TransactionError keeps its type and its
      // capture file for the caller.
      if (!IsSharedPackage(*package)) throw;
      const std::string name = NarrowText(package->GetFullName());
      TraceLog::Info("Removal of shared package '%s' is skipped: %s.", name.c_str(),
                     error.Descr() != nullptr ? error.Descr() : "");
      // What rpm said is in the trace log already; nobody shows the capture now.
      if (const auto* failed = dynamic_cast<const TransactionError*>(&error)) {
        // The exception ends here, so the capture file has to be closed now or it would stay open.
        SafeFClose(failed->CaptureFile());
      }
    }
  }
}

void InstallTransaction::RemoveAll(const RemovalCallback& removed) {
  RemovePackages(installList_.packages, removed);
  // Not reached when the removal of a package that is not shared fails: the custom files then stay
  // in place.
  RemoveCustomFiles();
}

void InstallTransaction::RemoveDeselected() { RemovePackages(removalList_.packages); }

void InstallTransaction::RemoveCustomFiles() {
  std::vector<Common::String> dirs;
  for (const auto& file : customFiles_) {
    file->Remove();
    dirs.push_back(file->GetDir().ToCommon());
  }
  std::sort(dirs.begin(), dirs.end());
  // unique drops only neighbouring duplicates and therefore needs the sorted order. Several files
  // in one directory leave a single entry.
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  // Deeper directories sort after their parents: reversed, they go first.
  for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) {
    const std::unique_ptr<char[]> path = ToLocalMultibyte(Processor::String(*dir));
    // rmdir refuses a directory that still has contents, which protects files of others; its
    // result is ignored for that reason. With "/opt/a" and "/opt/a/b", b goes first, so that a can
    // be empty when its turn comes.
    if (path != nullptr) rmdir(path.get());
  }
}
