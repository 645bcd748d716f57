// What the installer object finds on the machine before anything is done: the installed
// product and its packages, and the state of the rpm database.
#include <unistd.h>

#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "engine/installer/installer.h"
#include "engine/method/install_method_rpm.h"
#include "engine/uninstall/uninstall_record.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/options/setup_options.h"
#include "run/product/installed_product.h"
#include "run/sysfacts/system_rpm_db.h"

namespace {

// What rpm shows of its failure in the question: the first 313 bytes.
constexpr std::size_t kShownOutput = 313;

// The package versions the rpm method knows.
class RpmMethodVersions final : public RpmVersionSource {
 public:
  bool GetInstalledVersions(const std::string& name, std::vector<std::string>& versions) override {
    return GetInstalledRpmVersions(name, versions);
  }
};

std::string NamesText(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

}  // namespace

// Finds the installed product first and its packages second, because the package search branches
// on the edition found. Both then go into upgradeInfo_ beside this product's own data, and the
// commit later asks that object whether the version changes before it looks for superfluous
// packages.
void Installer::DetectInstalledProduct() {
  const std::string dir = GetUninstallDir();
  const ProductInfo installed = DetectInstalledRecord(dir);
  TraceLog::Info("Already installed product version: %s", FormatProductInfo(installed).c_str());
  std::set<std::string> names = DetectInstalledPackages(installed, dir);
  upgradeInfo_ = std::make_unique<ProductUpgradeInfo>(
      installed, std::move(names), GetThisProductInfo(), Options().remoteInstall != 0);
}

// Tries the uninstall record, then the version file, then the rpm database, and goes on only while
// the edition is TB_UNKNOWN. An uninstallation stops after the record, so its result may still be
// TB_UNKNOWN.
ProductInfo Installer::DetectInstalledRecord(const std::string& dir) {
  ProductInfo installed = GetInstalledProductInfo(dir + "/uninstall", dir + "/uninstall.xml");
  if (uninstallMode_ || installed.edition != TB_UNKNOWN) return installed;
  installed = DetectProductByVersionFile();
  if (installed.edition != TB_UNKNOWN) return installed;
  std::set<std::string> names;
  GetInstalledPackagesList(dir, names);
  // With no recorded names, the ids of the bundle's package sets serve as the names to query.
  if (names.empty()) {
    for (const auto& set : packageSetManager_->Sets()) names.insert(set->id);
  }
  RpmMethodVersions versions;
  // The version source asks rpm, so it is handed over only when the packages are handled by the
  // rpm method; otherwise the detection gets null.
  const bool rpm = dynamic_cast<InstallMethodRPM*>(rpmMethod_.get()) != nullptr;
  return DetectProductByRpmDb(rpm ? &versions : nullptr, names);
}

// Recorded names come first; asking the package method about each set id is the fallback of an
// installation. TB_NONE skips the records altogether, and an empty result means that nothing was
// found.
std::set<std::string> Installer::DetectInstalledPackages(const ProductInfo& installed,
                                                         const std::string& dir) {
  std::set<std::string> names;
  if (installed.edition != TB_NONE) {
    for (const std::string& other : FindInstalledUninstallers()) {
      GetInstalledPackagesList(other, names);
    }
    // This product's own directory is read only when the uninstallers found gave no name.
    if (names.empty()) GetInstalledPackagesList(dir, names);
    TraceLog::Info("Already installed packages: <%s>", NamesText(names).c_str());
    if (!names.empty()) return names;
  }
  // An uninstallation goes by records alone and may return an empty set here.
  if (uninstallMode_) return names;
  for (const auto& set : packageSetManager_->Sets()) {
    if (rpmMethod_->IsInstalled(set->id)) names.insert(set->id);
  }
  if (!names.empty()) {
    TraceLog::Warning(
        "Uninstall metadata is missing but packages detected via system package manager "
        "fallback.");
    TraceLog::Info("Already installed packages: <%s>", NamesText(names).c_str());
  }
  return names;
}

std::string ShownRpmDatabaseOutput(std::string output) {
  // An output of 313 bytes stays whole; one of 400 becomes 313 bytes plus the 7 of the ending, 320
  // in all.
  if (output.size() > kShownOutput) output = output.substr(0, kShownOutput) + " . . . ";
  return output;
}

void CheckRpmDatabase() {
  Common::CommandOptions clean;
  clean.cleanLibraryEnvironment = true;
  std::string output;
  // The error stream is merged into the output because the mismatch marker is searched for there.
  const std::string query = "rpm -aq" + SystemRpmDbOption() + " 2>&1";
  if (Common::CommandRunner::Current().Run(query, clean, &output) == 0) return;
  if (output.find("DB_VERSION_MISMATCH") == std::string::npos) {
    RaiseFatalMessage(GetMessageStringW(MSG_RPMDB_QUERY_FAILED));
  }
  output = ShownRpmDatabaseOutput(std::move(output));
  Setup::Question question;
  question.title = Catalogue(MSG_UI_MESSAGE);
  question.text = output;
  question.note = Catalogue(MSG_RPMDB_DELETE_CHOICE);
  question.buttons = {Catalogue(MSG_CONTINUE), Catalogue(MSG_SKIP)};
  // Button 1 is the second one, Skip: the database stays as it is and the run goes on.
  if (Setup::CurrentOperator().Ask(question).button == 1) return;
  const std::string& database = Common::GetSystemPath(Common::SystemPath::kRootRpmDb);
  // Checked beforehand because "rm -rf" reports no error for a path that does not exist.
  if (access(database.c_str(), F_OK) != 0) {
    RaiseFatalMessage(GetMessageStringW(MSG_RPMDB_REMOVE_FAILED));
  }
  Common::CommandRunner::Current().Run("rm -rf " + ShellQuote(database) + " >/dev/null 2>&1", {},
                                       nullptr);
}
