// The engine's installer object as the drivers see it: the process's Installer in the
// run's mode behind the RoadInstaller interface.
//
//   RoadInstaller& installer = ProgramRoadInstaller(Options().uninstall != 0);
#pragma once

#include "setup/install/road_installer.h"

// Makes (or takes) the process's installer object in that mode.
RoadInstaller& ProgramRoadInstaller(bool uninstall);
