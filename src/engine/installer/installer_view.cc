/*
 * Lets the support routines query the installer and add uninstaller files without knowing the
 * engine's types. Queries are forwarded on each call, while a file description is first turned
 * into the matching custom file object, which is then handed to the main transaction.
 */
#include <memory>

#include "engine/custom/custom_file.h"
#include "engine/installer/installer.h"
#include "engine/installer/installer_view_impl.h"

namespace {

Processor::String Text(const std::string& utf8) { return icu::UnicodeString::fromUTF8(utf8); }

// A plain file leaves the switch and is built by the last return. An executable also needs its
// source, which is set after construction.
std::unique_ptr<CustomFile> MakeCustomFile(const UninstallerFile& file) {
  switch (file.kind) {
    case UninstallerFile::Kind::kResource:
      return std::make_unique<CustomFileResource>(Text(file.directory), Text(file.name),
                                                  Text(file.target));
    case UninstallerFile::Kind::kExecutable: {
      auto exec = std::make_unique<CustomFileExec>(Text(file.directory), Text(file.name));
      exec->source = file.source;
      return exec;
    }
    case UninstallerFile::Kind::kPlain:
      break;
  }
  return std::make_unique<CustomFile>(Text(file.directory), Text(file.name));
}

}  // namespace

bool TransactionViewAdapter::HasPackage(const std::string& name) const {
  return transaction_.InstallList().FindByNameA(name.c_str()) != nullptr;
}

// Binds to the main transaction at construction, so that transaction must exist by then and
// outlive the adapter.
InstallerViewAdapter::InstallerViewAdapter(Installer& installer)
    : installer_(installer), transaction_(installer.MainTransaction()) {}

bool InstallerViewAdapter::IsUninstallMode() const { return installer_.IsUninstallMode(); }

const UpgradeView& InstallerViewAdapter::Upgrade() const { return installer_.UpgradeInfo(); }

std::string InstallerViewAdapter::UninstallDir() const { return installer_.GetUninstallDir(); }

void InstallerViewAdapter::AddCustomFile(const UninstallerFile& file) {
  installer_.MainTransaction().AddCustomFile(MakeCustomFile(file));
}
