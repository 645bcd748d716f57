// For tests only: forgets the values the UEFI library keeps for the rest of a run (the
// efivarfs mount point, the sysfs variables directory, the record layout and the Secure
// Boot answer), so that one test process can run several machines one after another.
// The program never calls it.
//
//   Common::OverrideSystemPath(Common::SystemPath::kProcMounts, fixture + "/mounts");
//   Uefi::Testing::ResetProcessState();
#pragma once

namespace Uefi::Testing {

void ResetProcessState();

}  // namespace Uefi::Testing
