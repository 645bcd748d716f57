// RecursiveLock: a recursive lock for objects with static storage, made of an
// atomic request counter and a semaphore that exists only while threads contend.
// Uncontended Lock/Unlock are one atomic add each. It guards the reference-object
// registry, the HTTP option tables and the security layer.
//
//   constinit RecursiveLock registry_lock;
//   Common::LockGuard<RecursiveLock> hold(registry_lock);
//
// Destroying the lock (for a static instance: at process exit) is its retirement:
// from then on the semaphore is given back whenever it goes idle, and the lock
// stays usable by code that still runs during exit.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>

class RecursiveLock {
 public:
  constexpr RecursiveLock() noexcept = default;
  ~RecursiveLock() { Retire(); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Lock() noexcept;
  // Only the owner may unlock; an unlock by any other thread is reported as a
  // failed check and changes nothing.
  void Unlock() noexcept;
  // The exit-time finaliser: sets the retire flag and gives back an idle semaphore.
  void Retire() noexcept;

  // For tests: whether a contention semaphore currently exists.
  bool HasSemaphore() const noexcept;

 private:
  void TakeOwnership(std::uint64_t self) noexcept;
  sem_t* GetSemaphore() noexcept;
  void ReleaseIdleSemaphore() noexcept;

  std::atomic<std::int64_t> count_{0};  // owner's requests (recursion included) + waiters
  std::int64_t depth_ = 0;              // written by the owner only
  std::atomic<std::uint64_t> owner_{0};
  std::atomic<sem_t*> semaphore_{nullptr};
  std::atomic<bool> retire_{false};
};
