// The checks of the install road that come after the product checks and before the signing
// key: the warning about known-bad system configurations, then the kernel version check.
// The install road runs them once the installer object exists.
//
//   RunInstallPrerequisiteChecks();   // FatalError for a kernel of 2.6.8 or older
#pragma once

// Shows the system warnings (never stops the run), reports Install 2 and 3 around the
// free-space log, and checks the kernel version.
void RunInstallPrerequisiteChecks();
