// For tests only: forgets the process's installer object, so that a test can make one per
// case with its own fixtures (the program makes one per run and never calls this).
//
//   ReleaseInstallerForTesting();
//   Installer& installer = Installer::Instance(false);
#pragma once

void ReleaseInstallerForTesting();
