#include "kmod/commands/secure_boot_status.h"

namespace {

// Only the installer's main flow reads and writes it.
SecureBootStatus g_status = SecureBootStatus::SecureBootOff;

}  // namespace

SecureBootStatus GetSecureBootStatus() { return g_status; }

void SetSecureBootStatus(SecureBootStatus status) { g_status = status; }
