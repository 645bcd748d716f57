#include "setup/entry/pending_steps.h"

#include "setup_base/errors/installer_error.h"

void RaiseMissingStep(const char* step) {
  RaiseFatalError("This setup step is not available yet: %s", step);
}

void PrepareRunTimeLibraries() {}

void CollectInstalledProductInfos() {}

void LoadOpenSsl(int fipsMode) {
  if (fipsMode != 0) RaiseMissingStep("FIPS provider installation");
}

void RunInstallerRoads(bool) { RaiseMissingStep("installer object"); }
