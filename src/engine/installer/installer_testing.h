// For tests only: forgets the process's installer object, so that a test can make one per
// case with its own fixtures (the program makes one per run). The definition is in the
// engine's test hooks, which the program does not link.
//
//   ReleaseInstallerForTesting();
//   Installer& installer = Installer::Instance(false);
#pragma once

void ReleaseInstallerForTesting();
