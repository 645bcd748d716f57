#include <cstdlib>

#include "config/security/security.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/client/init";

}  // namespace

namespace Security {

Common::Error Initialize(const Common::ErrorSite& caller) {
  if (SecurityCoreInitialize(caller.id) == 0) return Common::Error();
  std::uint8_t* bytes = nullptr;
  std::uint32_t length = 0;
  TakeLastSecurityError(bytes, length);
  if (bytes != nullptr) {
    Common::Error error = Common::DeserializeError(bytes, length);
    std::free(bytes);
    // A byte form that does not read back must not turn the failure into success.
    if (error.Failed()) return error;
  }
  return MakeError(kInvalidCoreResult, MSG_SECURITY_INVALID_CORE_RESULT, MV_SITE("Initialize"));
}

}  // namespace Security
