/*
 * Collects packages, registry entries and custom files into one batch and carries it out through
 * the install method. CheckDependencies widens the package list from the package manager first;
 * Commit then writes the registry entries, installs each package after recursing into its
 * providers, and places the custom files last. The processed flag on a package, the set of
 * packages under way and the cache of capabilities found on the system link the recursive calls:
 * they keep a package from being installed twice, close requirement cycles and save repeated
 * queries.
 */
#include "engine/transaction/install_transaction.h"

#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/narrow_copy.h"
#include "engine/transaction/transaction_text_impl.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/package_progress.h"

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A requirement no package of the transaction meets must be met by the system: rpm's own
// capabilities are its business; a library found only in its 64-bit form is there, but rpm
// would not know it (nodeps). Otherwise the package cannot be installed.
void RequireFromSystem(InstallMethod& method, std::set<std::string>& onSystem,
                       const std::string& package, const PackageDependency& requirement,
                       bool& nodeps) {
  std::string needed = NarrowText(requirement.GetName());
  if (StartsWith(needed, "rpmlib") || StartsWith(needed, "config(")) return;
  // Only positive answers are remembered. A capability that was missing is asked for again,
  // because a package installed in the meantime may provide it.
  auto installed = [&](const std::string& capability) {
    if (onSystem.count(capability) != 0) return true;
    if (!method.IsInstalled(capability)) return false;
    onSystem.insert(capability);
    return true;
  };
  if (installed(needed)) return;
  // For example "libz.so.1" is asked for a second time as "libz.so.1()(64bit)".
  needed += "()(64bit)";
  if (installed(needed)) {
    // The flag is only ever raised here, so one such library is enough to switch the check off for
    // the whole package.
    nodeps = true;
    return;
  }
  RaiseFatalMessage(GetMessageStringW(MSG_REQUIREMENT_NOT_INSTALLED), package.c_str(),
                    needed.c_str());
}

}  // namespace

InstallTransaction::InstallTransaction(std::shared_ptr<PackageManager> packageManager,
                                       std::shared_ptr<InstallMethod> installMethod,
                                       std::uint32_t removalMode)
    : packageManager_(std::move(packageManager)),
      installMethod_(std::move(installMethod)),
      removalMode_(removalMode) {}

void InstallTransaction::AddPackage(Package* package) { installList_.packages.push_back(package); }

// The packages are shared with the component by pointer, while the registry entries are copied:
// Commit empties this transaction's list and must leave the component's entries intact.
void InstallTransaction::AddPackageSet(const PackageList& packages,
                                       const RegistryEntryList& registryEntries) {
  for (Package* package : packages.packages) installList_.packages.push_back(package);
  for (const auto& entry : registryEntries) AddRegistryEntryCopy(registryEntries_, *entry);
}

void InstallTransaction::AddPackageSetForRemoval(const PackageList& packages) {
  for (Package* package : packages.packages) removalList_.packages.push_back(package);
}

void InstallTransaction::AddCustomFile(std::unique_ptr<CustomFile> file) {
  customFiles_.push_back(std::move(file));
}

void InstallTransaction::LoadFromXml(const XmlTag& element) {
  // Children of other names are ignored. If a bad reg-value or custom-file raises, what was added
  // before it stays in the transaction.
  for (const XmlTag* child : element.Children) {
    if (child->Name == "package") {
      const std::string name = child->GetAttributeA("name", "");
      if (Package* package = packageManager_->FindByNameA(name.c_str())) AddPackage(package);
    } else if (child->Name == "reg-value") {
      AddRegistryEntry(registryEntries_, *child);
    } else if (child->Name == "custom-file") {
      customFiles_.push_back(CustomFile::FromXml(*child));
    }
  }
}

void InstallTransaction::ClearCustomFiles() { customFiles_.clear(); }

void InstallTransaction::CheckDependencies(PackageList* added) {
  TraceLog::Debug("Checking dependencies");
  ResolveDependencies(added);
}

void InstallTransaction::ResolveDependencies(PackageList* added) {
  // Packages appended on the way are walked too.
  for (std::size_t index = 0; index < installList_.packages.size(); ++index) {
    DependencyList requirements;
    installList_.packages[index]->GetRequires(requirements);
    for (const std::unique_ptr<PackageDependency>& requirement : requirements) {
      // Asked afresh for each requirement, so a provider appended a moment ago answers the later
      // ones and is not appended again for them.
      if (installList_.HasSatisfying(*requirement)) continue;
      Package* provider = packageManager_->FindSatisfying(*requirement);
      if (provider == nullptr) continue;  // judged when the package is installed
      installList_.packages.push_back(provider);
      if (added != nullptr) added->packages.push_back(provider);
    }
  }
}

std::uint64_t InstallTransaction::GetTotalSize() const {
  std::uint64_t total = 0;
  for (const Package* package : installList_.packages) total += package->GetSize();
  return total;
}

Package* InstallTransaction::GetBlkshotPackage() const {
  return installList_.FindByNameA("blkshot26_modules");
}

Package* InstallTransaction::GetFsguardPackage() const {
  return installList_.FindByNameA("fsguard");
}

std::set<std::string> InstallTransaction::CollectObsoletes() const {
  std::set<std::string> names;
  for (const Package* package : installList_.packages) {
    std::vector<std::string> obsoletes;
    package->GetObsoletes(obsoletes);
    names.insert(obsoletes.begin(), obsoletes.end());
  }
  return names;
}

std::unique_ptr<XmlTag> InstallTransaction::ToXml() const {
  auto element = std::make_unique<XmlTag>("install-transaction");
  auto append = [&](std::unique_ptr<XmlTag> child) {
    // The release hands the child over to the element.
    element->InsertChild(element->Text.size(), child.release());
  };
  for (const Package* package : installList_.packages) append(package->ToXml());
  // Commit drops the registry entries, so an element built after it holds none of those that were
  // applied; one that must record them is built before.
  for (const auto& entry : registryEntries_) append(entry->ToXml());
  for (const auto& file : customFiles_) append(file->ToXml());
  return element;
}

void InstallTransaction::Commit() {
  // If an entry fails, the exception leaves before the list is cleared and before any package is
  // touched.
  for (const auto& entry : registryEntries_) entry->Apply();
  ClearRegistryEntries(registryEntries_);
  // By index: the list does not change while its packages are installed.
  onSystem_.clear();
  for (std::size_t index = 0; index < installList_.packages.size(); ++index) {
    // The call may install packages from further down the list first; when the loop reaches those,
    // their processed flag makes the call return at once.
    ProcessWithDepsForInstall(*this, installList_.packages[index]);
  }
  onSystem_.clear();
  for (const auto& file : customFiles_) file->Install();
}

void ProcessWithDepsForInstall(InstallTransaction& transaction, Package* package) {
  if (package->processed) return;
  const std::string name = NarrowText(package->GetName());
  // The insertion fails when the package is already under way, as happens when it requires
  // something it provides itself; the outer call then goes on and installs it.
  if (!transaction.underWay_.insert(package).second) return;
  TraceLog::Info("ProcessWithDepsForInstall: start %s depends processing", name.c_str());
  bool nodeps = false;
  DependencyList requirements;
  package->GetRequires(requirements);
  for (const std::unique_ptr<PackageDependency>& requirement : requirements) {
    if (Package* provider = transaction.installList_.FindSatisfying(*requirement)) {
      // If A and B require each other and A comes first, A is under way when B is examined. B
      // finds A in the set, gets nodeps and is installed; control then returns to A, which is
      // installed with rpm's check still on unless another requirement turns it off.
      if (provider != package && transaction.underWay_.count(provider) != 0) {
        // A requirement cycle: this package goes first, and rpm must not refuse it for the
        // member of the cycle that follows it.
        TraceLog::Warning(
            "ProcessWithDepsForInstall: %s and %s require each other, %s is "
            "installed first",
            name.c_str(), NarrowText(provider->GetName()).c_str(), name.c_str());
        nodeps = true;
        continue;
      }
      ProcessWithDepsForInstall(transaction, provider);
      continue;
    }
    RequireFromSystem(*transaction.installMethod_, transaction.onSystem_, name, *requirement,
                      nodeps);
  }
  requirements.clear();
  ShowPackage(transaction.progress_, *package);
  TraceLog::Info("ProcessWithDepsForInstall: start %s installation.", name.c_str());
  // By now the recursion has dealt with the providers, apart from the members of a cycle that are
  // still under way.
  transaction.installMethod_->Install(package, transaction.progress_, &nodeps);
  std::vector<std::string> conflicts;
  package->GetConflicts(conflicts);
  if (!conflicts.empty()) transaction.onSystem_.clear();  // what was in the way is gone
  TraceLog::Info("ProcessWithDepsForInstall: %s installation completed.", name.c_str());
  package->processed = true;
  // This and the processed flag are reached only after a successful installation. The flag is set
  // by then, so a later dependent finds the package finished, not part of a cycle.
  transaction.underWay_.erase(package);
}

bool IsSharedPackage(const Package& package) {
  const std::unique_ptr<char[]> name = ToLocalMultibyte(package.GetName());
  // The whole name must match, and a name that cannot be converted counts as not shared.
  return name != nullptr && std::string(name.get()) == "dkms";
}
