/*
 * Resolves the process's user once and keeps it for later callers, with a mutex around the check
 * and the making.
 */
#include <unistd.h>

#include <memory>

#include "config/security/security_core_impl.h"
#include "core/threads/mutex.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/security_posix";

// Guards the making of the context; taken inside the core lock.
constinit Common::Mutex context_mutex;

// A function-local static is built on first use, so start-up order does not matter.
std::unique_ptr<Security::Detail::PosixSharedContext>& ContextHandle() {
  static std::unique_ptr<Security::Detail::PosixSharedContext> context;
  return context;
}

}  // namespace

namespace Security::Detail {

const PosixSharedContext& EnsureSharedContext() {
  Common::LockGuard<Common::Mutex> hold(context_mutex);
  std::unique_ptr<PosixSharedContext>& context = ContextHandle();
  if (context == nullptr) {
    const uid_t uid = getuid();
    // If the lookup throws, the handle stays null and the next call tries again.
    context = std::make_unique<PosixSharedContext>(
        uid, ResolveUserName(uid, MV_SITE("PosixSharedContext")));
  }
  return *context;
}

}  // namespace Security::Detail
