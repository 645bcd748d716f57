#include "core/threads/recursive_lock.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <new>

#include "core/diag/safe_assert.h"
#include "core/threads/thread.h"

namespace {

constexpr const char* kSource = "core/common/unix/mutex_unix";

// Marks the semaphore pointer while its owner decides whether to give it back.
sem_t* const kRetiring = reinterpret_cast<sem_t*>(~std::uintptr_t{0});

// A lock wait is not a cancellation point: a thread cancelled there would leave
// its request counted and break the lock for everybody else.
void WaitUninterrupted(sem_t* semaphore) noexcept {
  int old_state = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
  while (sem_wait(semaphore) != 0 && errno == EINTR) {
  }
  pthread_setcancelstate(old_state, &old_state);
}

}  // namespace

void RecursiveLock::Lock() noexcept {
  const std::uint64_t self = Common::CurrentThreadId();
  if (count_.fetch_add(1) != 0) {
    if (owner_.load() == self) {
      ++depth_;
      return;
    }
    WaitUninterrupted(GetSemaphore());
  }
  TakeOwnership(self);
  if (retire_.load()) ReleaseIdleSemaphore();
}

void RecursiveLock::Unlock() noexcept {
  if (owner_.load() != Common::CurrentThreadId()) {
    MV_SAFE_ASSERT_AT("owner == CurrentThreadId()", kSource);
    return;
  }
  if (--depth_ > 0) {
    count_.fetch_sub(1);
    return;
  }
  owner_.store(0);
  if (count_.fetch_sub(1) > 1) sem_post(GetSemaphore());
}

void RecursiveLock::Retire() noexcept {
  Lock();
  retire_.store(true);
  ReleaseIdleSemaphore();
  Unlock();
}

bool RecursiveLock::HasSemaphore() const noexcept {
  sem_t* semaphore = semaphore_.load();
  return semaphore != nullptr && semaphore != kRetiring;
}

void RecursiveLock::TakeOwnership(std::uint64_t self) noexcept {
  depth_ = 1;
  owner_.store(self);  // sequentially consistent: a full barrier
}

// The semaphore, created on first contention and installed by compare-and-swap.
// Without memory the caller keeps yielding until a semaphore can be had, so the
// counted request is never lost.
sem_t* RecursiveLock::GetSemaphore() noexcept {
  for (;;) {
    sem_t* current = semaphore_.load();
    if (current == kRetiring) {
      sched_yield();
      continue;
    }
    if (current != nullptr) return current;
    sem_t* fresh = new (std::nothrow) sem_t;
    if (fresh == nullptr || sem_init(fresh, 0, 0) != 0) {
      delete fresh;
      sched_yield();
      continue;
    }
    sem_t* expected = nullptr;
    if (semaphore_.compare_exchange_strong(expected, fresh)) return fresh;
    sem_destroy(fresh);
    delete fresh;
  }
}

// Owner only: gives the semaphore back unless somebody else is counted.
void RecursiveLock::ReleaseIdleSemaphore() noexcept {
  sem_t* semaphore = semaphore_.exchange(kRetiring);
  if (count_.load() > depth_) {
    semaphore_.store(semaphore);
    return;
  }
  semaphore_.store(nullptr);
  if (semaphore != nullptr) {
    sem_destroy(semaphore);
    delete semaphore;
  }
}
