// The installer object of the run, its holders and their flags, and the build
// prerequisites it names.
#include "kmod/installer/kernel_module_installer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/run_value.h"
#include "core/error/error.h"
#include "core/text/narrow_copy.h"
#include "engine/package/package.h"
#include "engine/transaction/install_transaction.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/installer/kernel_module_installer_impl.h"
#include "kmod/prereq/build_prerequisites.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/sysfacts/kernel_list.h"

namespace {

constexpr const char* kSource = "kmod/installer/kernel_module_installer";
constexpr std::uint32_t kKernelModuleError = 0x2E40002;
// These are the keys of the holder map and also the base names of the kernel list resources. The
// snapshot module's key differs from its dkms name "blkshot26", so the two cannot be exchanged.
constexpr char kBlkshotKey[] = "blkshot26_modules";
constexpr char kFsguardKey[] = "fsguard";

// Guards the creation and reset of the pointer, not the calls made on the installer. A reference
// obtained from Instance() is valid only until the next reset.
std::mutex g_mutex;
std::unique_ptr<KernelModuleInstallerImpl> g_installer;  // released at process exit
const Common::RunValue kInstaller([] {
  const std::lock_guard<std::mutex> hold(g_mutex);
  g_installer.reset();
});

std::string Narrow(const Processor::String& text) { return NarrowString(text.ToCommon().c_str()); }

// The running kernel release is, byte for byte, a line of the package's kernel list.
bool ListsRunningKernel(const std::string& key) {
  // The key "fsguard" reads the resource "fsguard.lst".
  std::vector<std::string> releases;
  ReadKernelListResource(releases, (key + ".lst").c_str());
  const std::string release = GetKernelRelease();
  return std::find(releases.begin(), releases.end(), release) != releases.end();
}

}  // namespace

// The forced weak flag is computed from the parameter isBinary, not the member IsBinary: members
// are initialised in declaration order, and IsBinary comes later. With both arguments true,
// IsForceWeakInstall becomes false and IsBinary true.
KernelModuleHolder::KernelModuleHolder(std::string name, std::string version,
                                       std::vector<std::string> moduleNames,
                                       bool isForceWeakInstall, bool isBinary, bool isInstalled)
    : Name(std::move(name)),
      Version(std::move(version)),
      modules(std::move(moduleNames)),
      IsForceWeakInstall(isForceWeakInstall && !isBinary),
      IsBinary(isBinary),
      IsInstalled(isInstalled) {
  TraceLog::Info(
      "KernelModuleHolder: Name=<%s> Version=<%s> IsForceWeakInstall=%d IsBinary=%d "
      "IsInstalled=%d IsChecked=%d IsSigned=%d",
      Name.c_str(), Version.c_str(), IsForceWeakInstall, IsBinary, IsInstalled, IsChecked,
      IsSigned);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    TraceLog::Info("KernelModuleHolder: %s modules[%i]=<%s>", Name.c_str(), static_cast<int>(i),
                   modules[i].c_str());
  }
}

// Test and creation happen under one lock, so simultaneous first calls get the same object. It has
// no holders until Init runs.
KernelModuleInstaller& KernelModuleInstaller::Instance() {
  const std::lock_guard<std::mutex> hold(g_mutex);
  if (g_installer == nullptr) g_installer = std::make_unique<KernelModuleInstallerImpl>();
  return *g_installer;
}

// LV_VIRTUOZZO alone gives true; with LV_VIRTUOZZO_LINUX set as well the answer is false.
bool IsBlkshotProvidedBySystem() {
  return !TestDefConfigFlag(LV_VIRTUOZZO_LINUX) && TestDefConfigFlag(LV_VIRTUOZZO);
}

void KernelModuleInstallerImpl::Init(InstallTransaction& transaction,
                                     const KernelModuleOptions& options) {
  set_sbin_path();
  InitFromPackages(transaction.GetBlkshotPackage(), transaction.GetFsguardPackage(), options);
}

void KernelModuleInstallerImpl::InitFromPackages(const Package* blkshot, const Package* fsguard,
                                                 const KernelModuleOptions& options) {
  // Needed when Init is repeated: emplace leaves an existing key untouched, so old versions and
  // flags would otherwise survive.
  holders_.clear();
  if (blkshot != nullptr) {
    // When the system provides the module, the holder starts as installed, and InstallHolder goes
    // straight to the load test and signing.
    holders_.emplace(
        kBlkshotKey,
        KernelModuleHolder("blkshot26", Narrow(blkshot->GetVersion()), {"blkshot26", "tvblk26"},
                           options.forceWeakBlkshot, ListsRunningKernel(kBlkshotKey),
                           IsBlkshotProvidedBySystem()));
  }
  // Without the package, or with its build switched off, no holder is made, and asking for the
  // flags of "fsguard" then raises. The dkms version here joins version and release, so "1.2" and
  // "3" give "1.2-3", while the snapshot module uses the version alone.
  if (fsguard != nullptr && IsFsguardBuildEnabled(options.fsguard)) {
    holders_.emplace(
        kFsguardKey,
        KernelModuleHolder(
            "fsguard", Narrow(fsguard->GetVersion()) + "-" + Narrow(fsguard->GetRelease()),
            {"fsguard"}, options.forceWeakFsGuard, ListsRunningKernel(kFsguardKey), false));
  }
}

// The pointers lead into holders_ and become invalid when InitFromPackages clears the map.
std::vector<const KernelModuleHolder*> KernelModuleInstallerImpl::Ordered() const {
  std::vector<const KernelModuleHolder*> ordered;
  // The order is spelled out because the map itself would yield "blkshot26_modules" before
  // "fsguard".
  for (const char* key : {kFsguardKey, kBlkshotKey}) {
    const auto found = holders_.find(key);
    if (found != holders_.end()) ordered.push_back(&found->second);
  }
  return ordered;
}

// The last two arguments serve only the error. For the key "fsguard" and "installed" the text
// reads "Failed to check is kernel module installed: 'fsguard' not found".
const KernelModuleHolder& KernelModuleInstallerImpl::Holder(const std::string& key,
                                                            const char* what,
                                                            const char* site) const {
  const auto found = holders_.find(key);
  if (found == holders_.end()) {
    const std::string text =
        std::string("Failed to check is kernel module ") + what + ": '" + key + "' not found";
    throw Common::Error(kKernelModuleError, text.c_str(), MV_SITE(site));
  }
  return found->second;
}

bool KernelModuleInstallerImpl::IsInstalled(const std::string& key) const {
  return Holder(key, "installed", "IsInstalled").IsInstalled;
}

bool KernelModuleInstallerImpl::IsChecked(const std::string& key) const {
  return Holder(key, "started", "IsChecked").IsChecked;
}

bool KernelModuleInstallerImpl::IsSigned(const std::string& key) const {
  return Holder(key, "signed", "IsSigned").IsSigned;
}

void KernelModuleInstallerImpl::GetRequiredPackages(std::vector<std::string>& names) {
  if (!holders_.empty()) CollectRequiredPackages(names);
}

// Looks the holders up itself because InstallHolder changes their flags and Ordered() hands out
// const pointers. A failure with file protection does not keep the snapshot module from being
// tried; what went wrong stays in the flags, from which GetErrorReport takes its lines.
void KernelModuleInstallerImpl::InstallModules() {
  for (const char* key : {kFsguardKey, kBlkshotKey}) {
    const auto found = holders_.find(key);
    if (found != holders_.end()) InstallHolder(found->second);
  }
}
