// Inside the installer object: the process's one object, which the test hooks of
// installer_testing.h let go.
#pragma once

#include <memory>

#include "engine/installer/installer.h"

std::unique_ptr<Installer>& InstallerSlot();
