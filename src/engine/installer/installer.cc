/*
 * Prepares the state of a setup run and then turns component choices into transaction entries.
 * Instance keeps one object for the current mode, and its constructor runs Init, which fills the
 * package pool, reads install.xml, creates the main transaction and loads either the features or
 * the uninstall record. Package sets and the main transaction share that pool, while packages for
 * the system's own package tool get a separate pool and transaction. SelectComponents only
 * remembers sets; AddSelectedComponents, called after it, puts them into the main transaction.
 */
#include "engine/installer/installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "engine/features/install_xml.h"
#include "engine/installer/installer_impl.h"
#include "engine/installer/installer_view_impl.h"
#include "engine/method/install_method_apt.h"
#include "engine/method/install_method_rpm.h"
#include "engine/method/install_method_yum.h"
#include "engine/package/package_apt.h"
#include "engine/uninstall/uninstall_record.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/process/command_runner.h"
#include "files/xml/xml_reader.h"
#include "files/zip/zip_file.h"
#include "resource/string_resource.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/options/setup_options.h"
#include "run/product/product_info.h"
#include "run/support/components.h"
#include "run/util/setup_utils.h"
#include "run/yum/yum_query.h"

namespace {

constexpr const char* kUnit = "products/vaultkit/install/msi/linux_install/installer";

// The install.xml element of each product field, in key order.
constexpr const char* kProductElements[] = {"manufacturer", "product", "product_short",
                                            "product_code", "version", "pdb_installer"};

// A new run makes its installer object again.
const Common::RunValue kInstaller([] { InstallerSlot().reset(); });

[[noreturn]] void RaiseInternal(int line, const char* format, int row, int column) {
  InternalError error(kUnit, line);
  error.Format(format, row, column);
  throw error;
}

// The document of the file; InternalError with the parser's position when it is none.
std::unique_ptr<XmlTag> ParseXml(i_file& file, int line, const char* format) {
  std::unique_ptr<XmlTag> root;
  std::int32_t row = 0;
  std::int32_t column = 0;
  // A null document counts as a failure too, so callers can use the result unchecked.
  if (!LoadXml(root, file, row, column) || root == nullptr) {
    RaiseInternal(line, format, row, column);
  }
  return root;
}

// The path a bundle was looked for at: a relative one from the working directory.
std::string LookedUpPath(const std::string& path) {
  // "b.zip" looked for in "/tmp" becomes "/tmp/b.zip". If the working directory cannot be read,
  // the relative path is returned as it is.
  if (path.empty() || path[0] == '/') return path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  return std::string(directory) + "/" + path;
}

// The system's words for the operating-system record of the error's chain.
std::string SystemReason(const Common::Error& error) {
  // The first record in the chain with a system error code decides; a chain without one falls back
  // to the text of the error itself.
  for (Common::Error record = error; record; record = record.Reason()) {
    if (record.Code() == Common::kPosixErrorCode) {
      return std::strerror(static_cast<int>(record.FindNumber("code")));
    }
  }
  return GetErrorTextUtf8(error);
}

// The bundle's archive, or null with the reason: the system's, or "" for a file that holds
// no package bundle.
std::unique_ptr<si_dir> OpenBundle(const std::string& path, std::string& reason) {
  // This directory object is there to receive the error of a failed open, which TakeLastError then
  // hands over.
  posix_dir errors("/");
  std::unique_ptr<posix_file> bundle(OpenPosixFile(errors, path.c_str(), O_RDONLY, true, 0));
  if (bundle == nullptr) {
    reason = SystemReason(errors.TakeLastError());
    return nullptr;
  }
  struct stat info {};
  // Opening a directory read-only succeeds on Linux, so it is recognised here and reported in the
  // system's words rather than as a file without packages.
  if (fstat(bundle->Descriptor(), &info) == 0 && S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
    return nullptr;
  }
  std::unique_ptr<si_dir> zip = OpenZipDir(std::move(bundle));
  // An empty reason tells TellUnusableBundle that the file could be opened but is no bundle.
  if (zip == nullptr) reason.clear();
  return zip;
}

// The pieces of a --id or --ud value, cut at every comma and not trimmed.
std::vector<std::string> Pieces(const char* ids) {
  std::vector<std::string> pieces;
  SplitByChar(ids != nullptr ? ids : "", ',', pieces);
  return pieces;
}

}  // namespace

std::unique_ptr<Installer>& InstallerSlot() {
  static std::unique_ptr<Installer> installer;
  return installer;
}

// Asking for the other mode replaces the object, so references from an earlier call are then
// invalid.
Installer& Installer::Instance(bool uninstallMode) {
  std::unique_ptr<Installer>& current = InstallerSlot();
  if (current == nullptr || current->uninstallMode_ != uninstallMode) {
    // A failed construction leaves the object there was.
    auto made = std::make_unique<Installer>(uninstallMode);
    current = std::move(made);
  }
  return *current;
}

Installer::Installer(bool uninstallMode) : uninstallMode_(uninstallMode) { Init(); }

Installer::~Installer() = default;

// The order of the steps matters. The bundle must be in the pool before Load looks there for a
// feature's main package, and the pool must exist before PackageSetManager takes a reference to
// it. install.xml must be read before the uninstall record, because the record's directory is made
// from the product's short name.
void Installer::Init() {
  packageManager_ = std::make_shared<PackageManager>();
  LoadBundle();
  packageSetManager_ = std::make_unique<PackageSetManager>(*packageManager_);
  EnsureRpmTool();
  if (TestDefConfigFlag(LV_DEEP_RPMDB_CHECK)) CheckRpmDatabase();
  rpmMethod_ = std::make_shared<InstallMethodRPM>();
  std::unique_ptr<si_file> installXml = OpenInstallXml();
  if (installXml == nullptr) {
    InternalError error(kUnit, 501);
    error.Format("Cannot read install.xml");
    throw error;
  }
  const std::unique_ptr<XmlTag> root =
      ParseXml(*installXml, 511, "Cannot read package sets data: error in line %i, column %i");
  ReadInstallXml(*root);
  mainTransaction_ =
      std::make_unique<InstallTransaction>(packageManager_, rpmMethod_, uninstallMode_ ? 1 : 0);
  // A removal takes its packages and its transaction from the uninstall record; Init loads no
  // feature sets then.
  if (uninstallMode_) {
    LoadUninstallRecord();
  } else {
    packageSetManager_->Load(*root);
  }
  MakeSystemMethod();
  TraceLog::Info("This installer product version: %s",
                 FormatProductInfo(GetThisProductInfo()).c_str());
  DetectInstalledProduct();
}

void Installer::LoadBundle() {
  const TextOption& bundlePath = Options().packagesBundle;
  if (!bundlePath) return;
  // A bundle that cannot be read is passed over: the features then miss their packages,
  // and the operator learns first which bundle failed and why.
  std::string reason;
  std::unique_ptr<si_dir> zip = OpenBundle(*bundlePath, reason);
  if (zip == nullptr) {
    TellUnusableBundle(*bundlePath, reason);
    return;
  }
  packageManager_->LoadFromDirectory(*zip);
}

void Installer::TellUnusableBundle(const std::string& path, const std::string& reason) {
  const std::string shown = LookedUpPath(path);
  // The log gets the reason in both modes, with a fixed English phrase for a file that is no
  // bundle; the notice takes that phrase from the catalogue.
  TraceLog::Error("Cannot use the package bundle '%s': %s", shown.c_str(),
                  reason.empty() ? "not a package bundle" : reason.c_str());
  // A removal takes no package from the bundle.
  if (uninstallMode_) return;
  const std::string why =
      reason.empty() ? LocalText(GetMessageStringW(MSG_NOT_A_PACKAGE_BUNDLE), kNoFitting) : reason;
  Setup::CurrentOperator().Tell(Setup::ErrorNotice(
      FormatTextArgs2(LocalText(GetMessageStringW(MSG_BUNDLE_UNUSABLE), kNoFitting), shown.c_str(),
                      why.c_str()),
      LocalText(GetMessageStringW(MSG_UI_OK), kNoFitting)));
}

void Installer::EnsureRpmTool() {
  if (!TestDefConfigFlag(LV_USE_APT_INSTALL)) return;
  if (Common::CommandRunner::Current().Run("rpm --version", {}, nullptr) == 0) return;
  TraceLog::Info("The RPM utility is not installed. Trying to install it.");
  // Only AptError is turned into the fatal message; other exceptions pass through.
  try {
    InstallRpmViaApt();
  } catch (const AptError&) {
    const std::string text = FormatTextArg(
        LocalText(GetMessageStringW(MSG_APT_REQUIRED_PACKAGE_FAILED), kNoFitting), "RPM");
    RaiseFatalError("%s", text.c_str());
  }
}

void Installer::ReadInstallXml(XmlTag& root) {
  for (const XmlTag* child : root.Children) {
    // The index in kProductElements is the key in productInfo_, so the order of that array must
    // match the field constants. A repeated element overwrites the earlier value.
    for (int key = 0; key < static_cast<int>(std::size(kProductElements)); ++key) {
      if (child->Name != kProductElements[key]) continue;
      MV_SAFE_ASSERT(child->Text.size() == 1);
      productInfo_[key] =
          Processor::String(child->Text.empty() ? Common::String() : child->Text[0]);
    }
  }
  // The mere presence of the element counts: even empty or with the text "0" it turns this on.
  pdbInstaller_ = productInfo_.count(kFieldPdbInstaller) != 0;
}

void Installer::LoadUninstallRecord() {
  std::unique_ptr<rio_file> record = OpenUninstallXml();
  // A missing record is no error; the main transaction then stays as it was constructed.
  if (record == nullptr) return;
  const std::unique_ptr<XmlTag> root =
      ParseXml(*record, 537, "Cannot read uninstall.xml: error in line %i, column %i");
  // The packages go into the pool first, then the transaction built on that pool is read from the
  // same document.
  packageManager_->AddFromXml(*root);
  mainTransaction_->LoadFromXml(*root);
}

void Installer::MakeSystemMethod() {
  // APT wins if both flags are set. With neither, systemMethod_ and systemTransaction_ stay null,
  // and AddRequiredSystemPackages then does nothing.
  if (TestDefConfigFlag(LV_USE_APT_INSTALL)) {
    systemMethod_ = std::make_shared<InstallMethodAPT>();
  } else if (TestDefConfigFlag(LV_USE_YUM_INSTALL)) {
    systemMethod_ = std::make_shared<InstallMethodYUM>();
  } else {
    return;
  }
  systemPackageManager_ = std::make_shared<PackageManager>();
  systemTransaction_ =
      std::make_unique<InstallTransaction>(systemPackageManager_, systemMethod_, 0);
}

// Needs productInfo_ and pdbInstaller_ from ReadInstallXml. Brand "B" and short name "P" give
// B/P/uninstall under the library directory, or B/P/uninstall.pdb with pdbInstaller_ set, so the
// two kinds of installer do not share a record.
std::string Installer::GetUninstallDir() {
  const char16_t* brand = FindStringResource("brand_name");
  Common::String dir = Common::String(brand != nullptr ? brand : u"") + u"/" +
                       productInfo_[kFieldProductShort].ToCommon() + u"/uninstall";
  if (pdbInstaller_) dir += u".pdb";
  std::string utf8;
  Utf16ToUtf8(utf8, dir.c_str(), dir.size());
  return Common::GetSystemPath(Common::SystemPath::kLibDir) + "/" + utf8;
}

std::unique_ptr<rio_file> Installer::OpenUninstallXml() {
  const std::string dir = GetUninstallDir();
  Common::String wide;
  Utf8ToUtf16(wide, dir.c_str(), dir.size());
  return OpenUninstallXmlIn(wide);
}

// The pointers kept in selectedSets_ belong to packageSetManager_. Ids must match exactly: "A, B"
// is cut into "A" and " B", and the second does not match a set named "B" because of its blank.
// Ids before an unknown one stay selected.
void Installer::SelectComponents(const char* ids) {
  for (const std::string& id : Pieces(ids)) {
    PackageSet* set = packageSetManager_->FindById(id);
    if (set == nullptr) RaiseFatalError("Unknown component id specified: %s", id.c_str());
    selectedSets_.push_back(set);
  }
}

// Unlike SelectComponents, this schedules a set at once, so ids before an unknown one are already
// entered for removal when the error is raised.
void Installer::SelectComponentsForUninstall(const char* ids) {
  if (ids == nullptr) return;
  for (const std::string& id : Pieces(ids)) {
    PackageSet* set = packageSetManager_->FindById(id);
    if (set == nullptr) {
      RaiseFatalError("Unknown uninstall component id specified: %s", id.c_str());
    }
    mainTransaction_->AddPackageSetForRemoval(*set);
  }
}

void Installer::AddSelectedComponents(bool force) {
  std::size_t offered = 0;
  // Counts the selected sets that are not base features. If there is exactly one, everything
  // selected is added without detection, base features included; with two, and without force, a
  // set is added only when it is detected.
  for (const PackageSet* set : selectedSets_) offered += set->baseFeature ? 0 : 1;
  for (PackageSet* set : selectedSets_) {
    if (force || offered == 1 || IsAgentFeatureDetected(set->id, *upgradeInfo_)) {
      mainTransaction_->AddPackageSet(*set, set->registryEntries);
    }
  }
}

void Installer::AddRequiredSystemPackages(const std::vector<std::string>& names) {
  if (systemMethod_ == nullptr || systemTransaction_ == nullptr) return;
  for (const std::string& name : names) {
    // Packages the system already has need no entry; the others are only entered in the system
    // transaction here.
    if (systemMethod_->IsInstalled(name)) continue;
    std::unique_ptr<Package> package;
    if (TestDefConfigFlag(LV_USE_APT_INSTALL)) {
      package = CreatePackageAPT(name.c_str(), 0);
    } else if (TestDefConfigFlag(LV_USE_YUM_INSTALL)) {
      package = CreatePackageYUM(name.c_str(), kYumSpecName, nullptr);
    } else {
      continue;
    }
    // release gives the raw pointer to the pool, and the transaction gets that same pointer, so
    // the package must stay alive while the transaction uses it.
    systemPackageManager_->packages.push_back(package.release());
    systemTransaction_->AddPackage(systemPackageManager_->packages.back());
  }
}

// Made on first use and kept, so later calls return the same object, which is built on this
// installer and belongs to it.
InstallerView& Installer::View() {
  if (view_ == nullptr) view_ = std::make_unique<InstallerViewAdapter>(*this);
  return *view_;
}
