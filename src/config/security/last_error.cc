/*
 * Keeps one error per thread: SetLastSecurityError overwrites it, and TakeLastSecurityError
 * serializes it for the caller and empties it, both reaching it through ThreadSlot, which returns
 * null when the slot can't be made.
 */
#include <cstdlib>
#include <new>

#include "config/security/security_core_impl.h"
#include "core/threads/tls.h"

namespace {

void FreeSlotError(void* value) { delete static_cast<Common::Error*>(value); }

// One error per thread, made empty on the thread's first use and freed when it ends.
Common::TlsObject last_error_slot(&FreeSlotError, nullptr);

Common::Error* ThreadSlot() {
  auto* error = static_cast<Common::Error*>(last_error_slot.Get());
  if (error != nullptr) return error;
  error = new (std::nothrow) Common::Error();
  // Until Set succeeds nothing else owns the object, so a failed Set must free it here.
  if (error != nullptr && !last_error_slot.Set(error)) {
    delete error;
    error = nullptr;
  }
  return error;
}

}  // namespace

void SetLastSecurityError(const Common::Error& error) {
  if (Common::Error* slot = ThreadSlot()) *slot = error;
}

// A second call with no new error in between yields null and 0.
void TakeLastSecurityError(std::uint8_t*& bytes, std::uint32_t& length) {
  bytes = nullptr;
  length = 0;
  Common::Error* slot = ThreadSlot();
  if (slot == nullptr || !slot->Failed()) return;
  const Common::SerializedError serialized = Common::SerializeError(*slot);
  bytes = serialized.data;
  length = serialized.size;
  *slot = Common::Error();
}
