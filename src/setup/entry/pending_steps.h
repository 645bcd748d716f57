// The steps of the run whose parts are not in this program yet. Each is the one place the
// missing part will fill. Steps before the root check that only prepare later work do
// nothing for now; every step that would have to do real work for the run raises a
// FatalError naming itself, so that no run reports success for work that was not done.
#pragma once

// "This setup step is not available yet: <step>".
[[noreturn]] void RaiseMissingStep(const char* step);

// The product records of the installed products' uninstallers, kept for the installer object.
void CollectInstalledProductInfos();
// The installer object, then the install road (up to the closing steps) or the uninstall
// road.
void RunInstallerRoads(bool uninstall);
