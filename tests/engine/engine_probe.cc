// Probe of the installation engine, run as root inside the overlay sandbox with the real rpm.
// It carries the setup program's resource archive. One mode per run; the trace log goes to
// /var/log/mvtest-engine.log, results to stdout:
//
//   engine_probe commit BUNDLE NAME...  the named packages of the bundle (a zip of RPM files)
//                                       with their requirements, a registry entry and the
//                                       three kinds of custom file; then the uninstall record
//   engine_probe remove                 everything the uninstall record lists
//   engine_probe installed CAPABILITY...  "<capability> yes|no" each
//   engine_probe versions NAME          the installed versions, one a line
//   engine_probe prepare                an rpm method made, nothing else
//   engine_probe install BUNDLE IDS [UD]  the installer object over the bundle: the
//                                       features of --id IDS (and --ud UD) selected, their
//                                       requirements added, the commit driver run
//   engine_probe uninstall              the installer object in uninstall mode, its commit
//                                       driver run
//
// With MV_PROBE_FORCE_SYSTEM_DB set the run has --force-system-rpm-db; MV_PROBE_EXEC names
// the file the executable custom file copies; MV_PROBE_PLAIN commits the packages alone;
// MV_PROBE_SYSTEM_PACKAGES names a system package the installer object is to make sure of.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/custom/custom_file.h"
#include "engine/installer/installer.h"
#include "engine/manager/package_manager.h"
#include "engine/method/install_method_rpm.h"
#include "engine/registry/registry_entry.h"
#include "engine/transaction/install_transaction.h"
#include "engine/uninstall/uninstall_record.h"
#include "engine/uninstall/uninstall_xml.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/xml/xml_reader.h"
#include "files/zip/zip_file.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/package_progress.h"
#include "run/options/setup_options.h"
#include "run/product/product_dirs.h"

namespace {

class PrintedProgress final : public rpmProgress {
 public:
  void StartItem(std::uint64_t, const char* name, const char*) override {
    std::printf("item %s\n", name);
  }
  void Update(std::uint64_t done, std::uint64_t) override {
    std::printf("progress %llu\n", static_cast<unsigned long long>(done));
  }
};

std::string UninstallDir() { return GetProductFamilyDir() + "/uninstall"; }

XmlTag* TextChild(const char* name, const char16_t* text) {
  auto* child = new XmlTag(name);
  child->Text[0] = text;
  return child;
}

void AddExtras(InstallTransaction& transaction) {
  XmlTag entry("reg-value");
  entry.InsertChild(entry.Text.size(), TextChild("root", u"LOCAL_MACHINE"));
  entry.InsertChild(entry.Text.size(), TextChild("key", u"SOFTWARE\\Tolvane\\Test"));
  entry.InsertChild(entry.Text.size(), TextChild("name", u"DataFolder"));
  entry.InsertChild(entry.Text.size(), TextChild("value", u"[CommonAppDataFolder]Tolvane\\Data"));
  RegistryEntryList entries;
  AddRegistryEntry(entries, entry);
  transaction.AddPackageSet(PackageList(false), entries);
  const Processor::String dir(UninstallDir().c_str());
  transaction.AddCustomFile(std::make_unique<CustomFile>(dir, "uninstall.xml"));
  transaction.AddCustomFile(
      std::make_unique<CustomFileResource>(dir, "resource.xml", "uninstall.conf"));
  auto exec = std::make_unique<CustomFileExec>(dir, "uninstall-bin");
  const char* source = std::getenv("MV_PROBE_EXEC");
  exec->source = source != nullptr ? source : "/proc/self/exe";
  transaction.AddCustomFile(std::move(exec));
}

int Commit(const std::string& bundlePath, const std::vector<std::string>& names) {
  Options().packagesBundle = bundlePath;
  posix_dir errors("/");
  std::unique_ptr<ri_file> bundle(OpenPosixFile(errors, bundlePath.c_str(), O_RDONLY, true, 0));
  std::unique_ptr<si_dir> zip = bundle ? OpenZipDir(std::move(bundle)) : nullptr;
  if (zip == nullptr) return 2;
  auto pool = std::make_shared<PackageManager>();
  pool->LoadFromDirectory(*zip);
  InstallTransaction transaction(pool, std::make_shared<InstallMethodRPM>(), 0);
  for (const std::string& name : names) {
    Package* package = pool->FindByNameA(name.c_str());
    if (package == nullptr) {
      std::printf("no package %s in the bundle\n", name.c_str());
      return 2;
    }
    transaction.AddPackage(package);
  }
  transaction.CheckDependencies(nullptr);
  if (std::getenv("MV_PROBE_PLAIN") == nullptr) AddExtras(transaction);
  InitInstallVariables();
  PrintedProgress progress;
  transaction.SetProgress(&progress);
  transaction.Commit();
  SaveUninstallXml(UninstallDir(), transaction);
  std::printf("committed\n");
  return 0;
}

int Remove() {
  const std::unique_ptr<XmlTag> record = LoadUninstallXmlIn(UninstallDir(), nullptr);
  if (record == nullptr) return 2;
  auto pool = std::make_shared<PackageManager>();
  pool->AddFromXml(*record);
  InstallTransaction transaction(pool, std::make_shared<InstallMethodRPM>(), 1);
  transaction.LoadFromXml(*record);
  transaction.SortForRemoval();
  transaction.RemoveAll();
  std::printf("removed\n");
  return 0;
}

std::string Names(const PackageList& list) {
  std::string names;
  for (const Package* package : list.packages) {
    names += " " + Utf16ToUtf8String(package->GetName().getTerminatedBuffer());
  }
  return names;
}

int Install(const std::string& bundlePath, const std::string& ids, const char* removed) {
  Options().packagesBundle = bundlePath;
  Options().autoMode = 1;
  Installer& installer = Installer::Instance(false);
  installer.SelectComponents(ids.c_str());
  installer.SelectComponentsForUninstall(removed);
  installer.AddSelectedComponents(true);
  if (const char* system = std::getenv("MV_PROBE_SYSTEM_PACKAGES")) {
    installer.AddRequiredSystemPackages({system});
  }
  // The record's own entry, which makes the uninstall directory, through the view the
  // support routines use.
  installer.View().AddCustomFile(
      {UninstallerFile::Kind::kPlain, installer.GetUninstallDir(), "uninstall.xml", "", ""});
  InstallTransaction& transaction = installer.MainTransaction();
  transaction.CheckDependencies(nullptr);
  InitInstallVariables();
  PrintedProgress progress;
  transaction.SetProgress(&progress);
  std::printf("installing%s\n", Names(transaction.InstallList()).c_str());
  installer.ScheduleSuperfluousPackagesRemoval();
  std::printf("installed\n");
  return 0;
}

int Uninstall() {
  Installer& installer = Installer::Instance(true);
  installer.MainTransaction().SortForRemoval();
  std::printf("removing%s\n", Names(installer.MainTransaction().InstallList()).c_str());
  installer.ScheduleSuperfluousPackagesRemoval();
  std::printf("uninstalled\n");
  return 0;
}

int Run(const std::vector<std::string>& args) {
  const std::string& mode = args.at(0);
  if (mode == "commit") return Commit(args.at(1), {args.begin() + 2, args.end()});
  if (mode == "remove") return Remove();
  if (mode == "install") {
    return Install(args.at(1), args.at(2), args.size() > 3 ? args[3].c_str() : nullptr);
  }
  if (mode == "uninstall") return Uninstall();
  if (mode == "prepare") {
    InstallMethodRPM method;
    return 0;
  }
  if (mode == "installed") {
    InstallMethodRPM method;
    for (std::size_t i = 1; i < args.size(); ++i) {
      std::printf("%s %s\n", args[i].c_str(), method.IsInstalled(args[i]) ? "yes" : "no");
    }
    return 0;
  }
  if (mode == "versions") {
    std::vector<std::string> versions;
    if (!GetInstalledRpmVersions(args.at(1), versions)) return 1;
    for (const std::string& version : versions) std::printf("%s\n", version.c_str());
    return 0;
  }
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  TraceLog::SetFile(std::fopen("/var/log/mvtest-engine.log", "a"));
  Options().forceSystemRpmDb = std::getenv("MV_PROBE_FORCE_SYSTEM_DB") != nullptr;
  try {
    return Run({argv + 1, argv + argc});
  } catch (const TransactionError& e) {
    std::printf("TransactionError:\n");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, e.CaptureFile())) > 0;) {
      std::fwrite(buffer, 1, n, stdout);
    }
    std::fclose(e.CaptureFile());
    return 3;
  } catch (const Error& e) {
    std::printf("Error: %s\n", e.Descr() != nullptr ? e.Descr() : "");
    return 4;
  } catch (const Common::Error& e) {
    std::printf("Common::Error %x\n", e.Code());
    return 5;
  }
}
