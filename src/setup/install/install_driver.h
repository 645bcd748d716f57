// The install driver: one installation or upgrade of the agent, from the choice of
// components through the package transaction, the uninstall wrapper, the services and the
// upgrade tool to the registration of the components. Progress goes to the Install stage of
// the bootstrap report (10 to 95); steps that may fail without ending the run clear their
// bit of InstallStatus.
//
//   RunInstall(installer);   // ExitError 0 when the component dialog is cancelled
#pragma once

#include <string>
#include <vector>

#include "registration/strategy/register_helper.h"
#include "setup/install/road_installer.h"

void RunInstall(RoadInstaller& installer);

// The agent ("qovra", 0x800) and the storage node ("tsn", 0x8000), freshly built.
std::vector<RegistrationTarget> CollectRegistrationTargets();

// Upgrade-tool command lines left for later (--skip-svc-start), in order.
using DelayedUpgradeCommands = std::vector<std::string>;

// Runs the tool for the components' workflows ("qovra", and "tsn" with the storage node),
// or queues the after-start runs with --skip-svc-start.
void CallUpgradeTool(RoadInstaller& installer, bool afterStart, DelayedUpgradeCommands& queue);
