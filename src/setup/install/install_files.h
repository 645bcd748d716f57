// The files the install driver writes itself: the uninstall wrapper, the agent core's
// "product.config", the Appliance markers of pending work, the DMS role file, and the
// product group, retried around a lock of /etc/group.
//
//   WriteUninstallWrapper(installer.UninstallDir());   // FatalError when it cannot
#pragma once

#include <string>
#include <vector>

// The five-line "uninstall" script (0750) in the directory, made with its parents.
// FatalError when it cannot be written: an installation without it could not be removed.
void WriteUninstallWrapper(const std::string& directory);
// The wrapper's text for the directory.
std::string UninstallWrapperText(const std::string& directory);

// "<dir>/product.config" = "fips_mode=<0|1>\n" (0644) in "/opt/tolvane/var/ostrel"; a
// warning when it cannot be written.
void WriteProductConfig(bool fipsMode);

// The empty registration marker in the Appliance directory, when that exists.
void CreateRegistrationMarker();
// The queued command lines in the Appliance directory's upgrade marker, when both exist.
void CreateUpgradeToolScriptForAIOA(const std::vector<std::string>& queue);

// With --dms: the DMS role file, created empty (0600) when not readable.
void CreateDmsRoleFile();
// The product group; a conflict on /etc/group.lock is retried after a second, and once
// more after a stale lock (its process gone) was removed.
void CreateProductGroupRetrying();
