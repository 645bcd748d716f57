// The installer object of the installation engine as the support routines below it see
// it: its mode, the comparison with the installed product, its main transaction's install
// list and the uninstaller's files. The engine's installer answers through an adapter;
// tests answer with small fakes.
//
//   bool ask = ShouldAskEnhancedSecurityPassword(installerView);
//   BuildUninstallerFileList(installerView);   // AddCustomFile per file
#pragma once

#include <string>

// The questions of the installed-product comparison the routines ask.
class UpgradeView {
 public:
  virtual ~UpgradeView() = default;
  virtual bool IsFreshInstall() const = 0;
  virtual bool IsVersionChange() const = 0;
  virtual bool IsFeatureUpgradable(const std::string& feature) const = 0;
  // The feature-level upgrade test of the installed product.
  virtual bool CheckFeature(const std::string& feature) const = 0;
};

class TransactionView {
 public:
  virtual ~TransactionView() = default;
  // A package of that name is in the install list.
  virtual bool HasPackage(const std::string& name) const = 0;
};

// One file of the product's uninstall directory, placed and removed with the packages.
struct UninstallerFile {
  enum class Kind {
    kPlain,       // written by other steps (the wrapper, the uninstall metadata)
    kResource,    // written from the program's resource archive
    kExecutable,  // an ELF copy of `source`
  };
  Kind kind = Kind::kPlain;
  std::string directory;
  std::string name;    // the resource name for kResource
  std::string target;  // kResource: the file name when not empty
  std::string source;  // kExecutable: the program file copied
};

class InstallerView {
 public:
  virtual ~InstallerView() = default;
  virtual bool IsUninstallMode() const = 0;
  virtual const UpgradeView& Upgrade() const = 0;
  virtual const TransactionView& MainTransaction() const = 0;
  virtual std::string UninstallDir() const = 0;
  // Appends to the main transaction's custom files.
  virtual void AddCustomFile(const UninstallerFile& file) = 0;
};
