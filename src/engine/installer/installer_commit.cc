// The commit driver: what an installation or an uninstallation changes, in a fixed order.
// Nothing is rolled back; so that nothing installed goes unrecorded, the uninstall record is
// written after a failure too (what was done, then the error goes on), and packages leave
// the record only once they are removed (an uninstallation rewrites it after each one).
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "config/registry/reg_helpers.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/text/narrow_copy.h"
#include "core/text/utf.h"
#include "engine/installer/installer.h"
#include "engine/registry/registry_cleanup.h"
#include "engine/uninstall/uninstall_record.h"
#include "engine/uninstall/uninstall_xml.h"
#include "files/process/command_runner.h"
#include "files/xml/xml_reader.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/util/setup_utils.h"

namespace {

constexpr char16_t kEsxAgentKey[] =
    u"Software\\Tolvane\\KeepAndMend\\Settings\\MachineManager\\AgentInfo\\"
    u"{EC3CF038-C08A-4341-82DF-F75133705F63}";

std::string Name(const Package& package) {
  return NarrowString(package.GetName().ToCommon().c_str());
}

std::string NamesText(const std::vector<Package*>& packages) {
  std::string text;
  for (const Package* package : packages) text += Name(*package) + " ";
  return text;
}

// The packages of the list that were handled (installed or removed).
void CollectProcessed(const PackageList& list, PackageList& done) {
  for (Package* package : list.packages) {
    if (package->processed) done.packages.push_back(package);
  }
}

// Writes the record, logging instead of raising: the caller has a failure of its own to
// report.
template <typename Write>
void WriteRecordAfterFailure(Write write) {
  try {
    write();
  } catch (const Error& error) {
    TraceLog::Error("The uninstall record could not be written after the failure: %s",
                    error.Descr() != nullptr ? error.Descr() : "");
  }
}

// Takes exactly the handled packages of the list (no requirements) out of the record in the
// directory and writes it again; a directory without a readable record is left alone.
void DropFromRecord(const std::string& dir, const PackageList& list) {
  PackageList removed(false);
  CollectProcessed(list, removed);
  if (removed.packages.empty()) return;
  const std::unique_ptr<XmlTag> record = LoadUninstallXmlIn(dir, nullptr);
  if (record == nullptr) return;
  const PackageList nothing(false);
  SplitTransactionXml(*record, removed, nothing);
  WriteUninstallXml(dir, *record);
}

// After each removal of an uninstallation the record loses the package, so that a run
// killed later finds only what is left to do; a record that cannot be written is logged,
// and the removal goes on.
void DropRemovedFromRecord(const std::string& dir, Package& package) {
  PackageList one(false);
  one.packages.push_back(&package);
  try {
    DropFromRecord(dir, one);
  } catch (const Error& error) {
    TraceLog::Error("The uninstall record could not be rewritten after the removal of %s: %s",
                    Name(package).c_str(), error.Descr() != nullptr ? error.Descr() : "");
  }
}

void DeleteEsxAgentKey() {
  const Common::Error result = Common::RegistryDeleteKey(Common::HKEY_LOCAL_MACHINE, kEsxAgentKey);
  std::string key;
  Utf16ToUtf8(key, kEsxAgentKey, std::char_traits<char16_t>::length(kEsxAgentKey));
  TraceLog::Info("Cleaning up after TolvaneESXSupport: deleting reg key '%s' Result: %s",
                 key.c_str(), result ? GetErrorTextUtf8(result).c_str() : "OK");
}

}  // namespace

// The previous installation's packages that this one no longer has.
struct Installer::Superfluous {
  std::shared_ptr<PackageManager> described = std::make_shared<PackageManager>();
  std::unique_ptr<InstallTransaction> transaction;
  std::unique_ptr<XmlTag> record;  // the previous record, as read
};

void Installer::ScheduleSuperfluousPackagesRemoval() {
  if (uninstallMode_) {
    CommitUninstall();
  } else {
    CommitInstall();
  }
}

void Installer::CommitUninstall() {
  std::vector<Common::String> others;
  for (const std::string& dir : FindInstalledUninstallers()) others.push_back(WideFromUtf8(dir));
  std::unique_ptr<RegistryCleanser> cleanser;
  if (Common::Error error =
          CreateRegistryCleanser(WideFromUtf8(GetUninstallDir()), others, cleanser)) {
    throw error;
  }
  mainTransaction_->DropPackagesOfOtherProducts();
  mainTransaction_->SortForRemoval();
  const std::string dir = GetUninstallDir();
  mainTransaction_->RemoveAll([&dir](Package& package) { DropRemovedFromRecord(dir, package); });
  const std::string& systemd = Common::GetSystemPath(Common::SystemPath::kSystemdRunDir);
  if (access(systemd.c_str(), R_OK) == 0) {
    Common::CommandRunner::Current().Run("systemctl daemon-reload >/dev/null 2>&1", {}, nullptr);
  }
  if (Common::Error error = cleanser->DeleteUnusedRegistryEntries()) throw error;
}

void Installer::CommitInstall() {
  const std::string dir = GetUninstallDir();
  mainTransaction_->DropPackagesOfOtherProducts();
  mainTransaction_->SortForRemoval();
  RemoveDeselected(dir);
  std::unique_ptr<Superfluous> superfluous = PrepareSuperfluous();
  CommitSystemTransaction();
  try {
    mainTransaction_->Commit();
  } catch (...) {
    SaveRecordOfWhatWasDone(dir);
    throw;
  }
  if (superfluous != nullptr) {
    try {
      RemoveSuperfluous(*superfluous, dir);
    } catch (...) {
      WriteRecordAfterFailure([&] { SaveUninstallXml(dir, *mainTransaction_); });
      throw;
    }
  }
  SaveUninstallXml(dir, *mainTransaction_);
}

// The deselected components' packages go, and leave the record as they go: an upgrade
// would take them for superfluous again, and an uninstallation would remove what is gone.
void Installer::RemoveDeselected(const std::string& dir) {
  try {
    mainTransaction_->RemoveDeselected();
  } catch (...) {
    WriteRecordAfterFailure([&] { DropFromRecord(dir, mainTransaction_->RemovalList()); });
    throw;
  }
  DropFromRecord(dir, mainTransaction_->RemovalList());
}

std::unique_ptr<Installer::Superfluous> Installer::PrepareSuperfluous() {
  if (!upgradeInfo_->IsVersionChange()) return nullptr;
  std::unique_ptr<rio_file> file = OpenUninstallXml();
  if (file == nullptr) return nullptr;
  auto superfluous = std::make_unique<Superfluous>();
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!LoadXml(superfluous->record, *file, line, column) || superfluous->record == nullptr) {
    TraceLog::Warning("ScheduleSuperfluousPackagesRemoval: failed to open uninstall.xml.");
    return nullptr;
  }
  superfluous->described->AddFromXml(*superfluous->record);
  superfluous->transaction =
      std::make_unique<InstallTransaction>(superfluous->described, rpmMethod_, 1);
  InstallTransaction& old = *superfluous->transaction;
  old.LoadFromXml(*superfluous->record);
  old.SelectSuperfluous(*mainTransaction_);
  old.ClearCustomFiles();
  old.SortForRemoval();
  if (old.InstallList().packages.empty()) {
    TraceLog::Info("ScheduleSuperfluousPackagesRemoval: no packages were marked as superfluous.");
    return nullptr;
  }
  TraceLog::Info("Scheduling removal of superfluous packages: <%s>",
                 NamesText(old.InstallList().packages).c_str());
  return superfluous;
}

void Installer::CommitSystemTransaction() {
  if (systemTransaction_ == nullptr) return;
  systemTransaction_->SetProgress(mainTransaction_->Progress());
  try {
    systemTransaction_->Commit();
  } catch (const AptError&) {
    TraceLog::Warning("Failed to install the required packages by using APT");
  } catch (const YumError&) {
    TraceLog::Warning("Failed to install the required packages by using YUM.");
  }
}

void Installer::RemoveSuperfluous(Superfluous& superfluous, const std::string& dir) {
  InstallTransaction& old = *superfluous.transaction;
  TraceLog::Info("Uninstalling superfluous packages.");
  {
    std::unique_ptr<rpmProgress> window = Setup::CurrentOperator().PackageStatus(
        LocalText(GetMessageStringW(MSG_UNINSTALLING_OBSOLETE_PACKAGES), kNoFitting));
    old.SetProgress(window.get());
    try {
      old.RemoveAll();
    } catch (...) {
      old.SetProgress(nullptr);
      WriteRecordAfterFailure([&] { DropFromRecord(dir, old.InstallList()); });
      throw;
    }
    old.SetProgress(nullptr);
    if (old.InstallList().FindByNameA("TolvaneESXSupport") != nullptr) DeleteEsxAgentKey();
  }
  SplitTransactionXml(*superfluous.record, old.InstallList(), *superfluous.described);
  WriteUninstallXml(dir, *superfluous.record);
}

// After a failed commit: the record of the packages that were installed (and of the
// custom files, whose removal passes over those never placed), merged into the earlier one.
void Installer::SaveRecordOfWhatWasDone(const std::string& dir) {
  InstallTransaction done(packageManager_, rpmMethod_, 0);
  for (Package* package : mainTransaction_->InstallList().packages) {
    if (package->processed) done.AddPackage(package);
  }
  // Nothing installed: an earlier record stays as it is, and no record is made.
  if (done.InstallList().packages.empty()) return;
  for (const auto& file : mainTransaction_->CustomFiles()) {
    done.AddCustomFile(CustomFile::FromXml(*file->ToXml()));
  }
  TraceLog::Info("Recording the %zu packages installed before the failure.",
                 done.InstallList().packages.size());
  WriteRecordAfterFailure([&] {
    // The directory comes with the custom files, which go in after the packages.
    CustomFile(icu::UnicodeString::fromUTF8(dir), "uninstall.xml").Install();
    SaveUninstallXml(dir, done);
  });
}
