#include "kmod/commands/secure_boot_status.h"

#include "core/base/run_value.h"

namespace {

// Only the installer's main flow reads and writes it.
SecureBootStatus g_status = SecureBootStatus::SecureBootOff;
const Common::RunValue kStatus([] { g_status = SecureBootStatus::SecureBootOff; });

}  // namespace

SecureBootStatus GetSecureBootStatus() { return g_status; }

void SetSecureBootStatus(SecureBootStatus status) { g_status = status; }
