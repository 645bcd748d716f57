#include "setup/entry/pending_steps.h"

#include "setup_base/errors/installer_error.h"

void RaiseMissingStep(const char* step) {
  RaiseFatalError("This setup step is not available yet: %s", step);
}

void CollectInstalledProductInfos() {}

void RunInstallerRoads(bool) { RaiseMissingStep("installer object"); }
