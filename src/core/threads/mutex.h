// Common::Mutex, the plain recursive mutex that guards most process-wide tables
// (catalogues, converters, caches). It is constant-initialised, so an object with
// static storage is usable before any start-up code runs and needs no destructor.
//
//   constinit Common::Mutex table_mutex;
//   Common::LockGuard<Common::Mutex> lock(table_mutex);
#pragma once

#include <pthread.h>

namespace Common {

class Mutex {
 public:
  constexpr Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // (Re)initialises the mutex as a recursive one; only needed after Destroy.
  void Init() noexcept;
  void Destroy() noexcept;
  void Lock() noexcept;
  // An unlock that fails (by a thread that does not own the mutex) is reported as
  // a failed check and otherwise ignored.
  void Unlock() noexcept;

  pthread_mutex_t* NativeHandle() noexcept { return &mutex_; }

 private:
  pthread_mutex_t mutex_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Holds any object with Lock()/Unlock() (Mutex, RecursiveLock) for one scope.
template <typename Lockable>
class LockGuard {
 public:
  explicit LockGuard(Lockable& lock) : lock_(lock) { lock_.Lock(); }
  ~LockGuard() { lock_.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lockable& lock_;
};

}  // namespace Common
