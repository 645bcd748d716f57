/*
 * Clears the kept values by calling the reset of each file that holds one.
 */
#include "kmod/uefi/uefi_testing.h"

#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi::Testing {

void ResetProcessState() {
  Detail::ResetSecureBootState();
  Detail::ResetSysfsState();
  Detail::ResetVariableState();
}

}  // namespace Uefi::Testing
