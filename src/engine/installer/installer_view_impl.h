// Inside the installer object: the adapter through which the support routines below the
// engine see it (its mode, the installed-product comparison, the main transaction's install
// list and the uninstaller's files).
#pragma once

#include <string>

#include "run/support/install_view.h"

class Installer;
class InstallTransaction;

class TransactionViewAdapter final : public TransactionView {
 public:
  explicit TransactionViewAdapter(InstallTransaction& transaction) : transaction_(transaction) {}
  bool HasPackage(const std::string& name) const override;

 private:
  InstallTransaction& transaction_;
};

class InstallerViewAdapter final : public InstallerView {
 public:
  explicit InstallerViewAdapter(Installer& installer);
  bool IsUninstallMode() const override;
  const UpgradeView& Upgrade() const override;
  const TransactionView& MainTransaction() const override { return transaction_; }
  std::string UninstallDir() const override;
  void AddCustomFile(const UninstallerFile& file) override;

 private:
  Installer& installer_;
  TransactionViewAdapter transaction_;
};
