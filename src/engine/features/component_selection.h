// The component dialog of an interactive installation: the offered features as a tree of
// check boxes (a plug-in below the agent it builds on), marked at first when the feature is
// present on the machine; checking a plug-in checks what it requires, clearing the agent
// clears the plug-ins. "Next >" adds the checked features to the main transaction and
// schedules the cleared installed ones for removal.
//
//   ComponentSelection selection(installer);
//   if (selection.Run() == 1) throw ExitError(0);   // the operator cancelled
#pragma once

#include <string>
#include <vector>

#include "engine/features/package_set.h"
#include "engine/transaction/install_transaction.h"
#include "run/operator/check_list.h"
#include "run/product/product_upgrade.h"

class Installer;

class ComponentSelection {
 public:
  ComponentSelection(const PackageSetManager& sets, InstallTransaction& transaction,
                     const ProductUpgradeInfo& upgrade);
  explicit ComponentSelection(Installer& installer);

  // 0 when components were chosen and added, 1 when the operator cancelled. Screen on only.
  int Run();

  // A row of the dialog.
  struct Shown {
    const PackageSet* set;
    int depth;
    bool marked;  // at first
  };
  // The offered sets (neither base features nor "DepotServer") in tree order with their
  // first marks; a set whose parents form a cycle is left out.
  std::vector<Shown> ShownSets() const;
  // A link from A to B for every shown set A whose packages require the shown set B.
  std::vector<CheckListLink> Links(const std::vector<Shown>& shown) const;
  // The widest title and its indentation plus six columns, at most 78.
  static int ListWidth(const std::vector<Shown>& shown);
  // Checked sets to the transaction; a cleared set marked at first to the removal list when
  // it is installed.
  void Apply(const std::vector<Shown>& shown, const std::vector<bool>& marks);

 private:
  const PackageSetManager& sets_;
  InstallTransaction& transaction_;
  const ProductUpgradeInfo& upgrade_;
};
