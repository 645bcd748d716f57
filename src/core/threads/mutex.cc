/*
 * Forwards a recursive mutex to pthreads; a non-zero result from init, lock or unlock is reported
 * as a failed check, since these void functions hand no status back to the caller.
 */
#include "core/threads/mutex.h"

#include "core/diag/safe_assert.h"

namespace Common {

namespace {
constexpr const char* kSource = "core/common/unix/mutex_unix";
}  // namespace

void Mutex::Init() noexcept {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Matches the recursive static initialiser of mutex_, so nested locking works the same after
  // Init.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutex_init(&mutex_, &attr) != 0) {
    MV_SAFE_ASSERT_AT("pthread_mutex_init() failed", kSource);
  }
  pthread_mutexattr_destroy(&attr);
}

void Mutex::Destroy() noexcept { pthread_mutex_destroy(&mutex_); }

void Mutex::Lock() noexcept {
  if (pthread_mutex_lock(&mutex_) != 0) {
    MV_SAFE_ASSERT_AT("pthread_mutex_lock() failed", kSource);
  }
}

void Mutex::Unlock() noexcept {
  if (pthread_mutex_unlock(&mutex_) != 0) {
    MV_SAFE_ASSERT_AT("pthread_mutex_unlock() failed. Probably unlock from non-owner thread!",
                      kSource);
  }
}

}  // namespace Common
