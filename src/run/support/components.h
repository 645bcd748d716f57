// Decisions about the product's components that the install driver, the component
// selection and the summary share: which components are new or need their registration
// updated, which notices apply, whether an optional component is present on the machine,
// and whether to ask for the enhanced-security password.
//
//   if (NeedsRegistrationUpdate(installer, "KeepAndMendAgent")) ...
//   SetInstallStatusBit(0x1000, !HasUnsupportedPcsSdk(installer.MainTransaction()));
#pragma once

#include <string>

#include "run/support/install_view.h"

// In the transaction and not an upgradable installed feature.
bool IsNewComponentInTransaction(const InstallerView& installer, const std::string& package);
// False on a fresh installation; otherwise whether it is in the transaction.
bool NeedsRegistrationUpdate(const InstallerView& installer, const std::string& package);
// "DepotServer" in the transaction.
bool HasStorageNodeComponent(const TransactionView& transaction);
// "ProxmoxPlugin" in the transaction on a distribution without LV_PROXMOX_VIRTUAL_ENVIRONMENT.
bool NeedsProxmoxNotice(const TransactionView& transaction);
// "PcsPlugin" in the transaction on a system that is not a Virtuozzo system.
bool NeedsPcsNotice(const TransactionView& transaction);
// "PcsPlugin" in the transaction and the Virtuozzo SDK unsupported.
bool HasUnsupportedPcsSdk(const TransactionView& transaction);

// Whether an optional component counts as present (unattended runs without --id install
// only those): false when the installed product's feature test fails; the plug-ins by a
// version change, the machine's traits or their ".reg" file; any other feature true.
bool IsAgentFeatureDetected(const std::string& feature, const UpgradeView& upgrade);
namespace Feature {
// IsAgentFeatureDetected for the feature's name.
bool IsDetected(const std::string& featureName, const UpgradeView& upgrade);
}  // namespace Feature

// False with LV_NO_OSTREL or in uninstall mode; otherwise true unless this is a version
// change of an installed product.
bool ShouldAskEnhancedSecurityPassword(const InstallerView& installer);
