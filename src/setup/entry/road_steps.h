// The two roads of a run once the installer object exists: the uninstall road (the
// uninstall driver over the packages sorted for removal) and the install road (product
// checks, prerequisite checks, signing key, install driver, crontab, password, summary,
// language and console font), then the closing steps of an installation and its result.
//
//   RunInstallRoad(installer);   // ... settings released, temporary files removed ...
//   return FinishInstallRun();   // the exit code
#pragma once

#include "setup/install/road_installer.h"

// The product records of the installed products' uninstallers, kept for the installer object.
void CollectInstalledProductInfos();
// The installer object (closing the "Initializing..." window), the dkms modules directory,
// then the install road up to its closing steps, or the uninstall road.
void RunInstallerRoads(bool uninstall);

void RunUninstallRoad(RoadInstaller& installer);
void RunInstallRoad(RoadInstaller& installer);
// Removes the run's lock file, logs the end, reboots when the operator chose it, records the
// result and returns the exit code.
int FinishInstallRun();
