// For tests only: forgets the values the UEFI library keeps for the rest of a run (the
// efivarfs mount point, the sysfs variables directory, the record layout and the Secure
// Boot answer), so that one test can try several machines one after another; the run's
// reset forgets them too. The definition is in the kernel-module library's test hooks,
// which the program does not link.
//
//   Common::OverrideSystemPath(Common::SystemPath::kProcMounts, fixture + "/mounts");
//   Uefi::Testing::ResetProcessState();
#pragma once

namespace Uefi::Testing {

void ResetProcessState();

}  // namespace Uefi::Testing
