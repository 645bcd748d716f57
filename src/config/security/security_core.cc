/*
 * Initialises the security core once per process and gives out its session storage. InitializeCore
 * does the work under the core lock and throws; SecurityCoreInitialize wraps it for callers that
 * take a status and fetch the error separately. All access to the shared state goes through the
 * same lock.
 */
#include <openssl/crypto.h>

#include <cinttypes>
#include <cstdio>

#include "config/security/scrambler_session_impl.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "core/threads/mutex.h"
#include "core/threads/recursive_lock.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/init";

// Guards the state below; held for the whole of an initialisation.
constinit RecursiveLock core_lock;

// `storage` is what keeps the sessions alive; readers go through `weakStorage`, which yields null
// until it is set.
struct CoreState {
  std::uint64_t tag = 0;  // 0: not initialised; never cleared once set
  std::shared_ptr<Scrambler::Impl::SessionalStorage> storage;
  std::weak_ptr<Scrambler::Impl::SessionalStorage> weakStorage;
};

CoreState& State() {
  static CoreState state;
  return state;
}

Common::String TagText(std::uint64_t tag) {
  // The longest text is "0x", 16 hex digits and the final zero, 19 characters.
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, tag);
  return Common::String(text, text + std::char_traits<char>::length(text));
}

}  // namespace

void InitializeCore(std::uint64_t tag) {
  Common::LockGuard<RecursiveLock> hold(core_lock);
  CoreState& state = State();
  if (state.tag != 0) {
    throw Security::MakeError(Security::kAlreadyInitialized, MSG_SECURITY_ALREADY_INITIALIZED,
                              {TagText(tag), TagText(state.tag)}, MV_SITE("InitializeCore"));
  }
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  Security::Detail::EnsureSharedContext();
  state.storage = std::make_shared<Scrambler::Impl::SessionalStorage>();
  state.weakStorage = state.storage;
  // Stored last: if resolving the user throws, the tag is still 0 and a later call can try again.
  state.tag = tag;
}

int SecurityCoreInitialize(std::uint64_t tag) {
  try {
    InitializeCore(tag);
  } catch (const Common::Error& error) {
    // The slot belongs to the thread, so the error must be fetched on the thread that made this
    // call.
    SetLastSecurityError(error);
    return -1;
  }
  return 0;
}

bool SecurityCoreIsInitialized() {
  Common::LockGuard<RecursiveLock> hold(core_lock);
  return State().tag != 0;
}

std::shared_ptr<Scrambler::Impl::SessionalStorage> CurrentSessionalStorage() {
  Common::LockGuard<RecursiveLock> hold(core_lock);
  return State().weakStorage.lock();
}
