// Internal helpers shared by the thread primitives: a scope guard for a raw
// POSIX mutex (it also unlocks when a deferred cancellation unwinds a waiting
// thread, since the condition wait re-acquires the mutex first) and the
// wall-clock deadline of a timed wait. Not for use outside src/core/threads.
#pragma once

#include <pthread.h>
#include <sys/time.h>

#include <cstdint>
#include <ctime>

namespace Common::ThreadsDetail {

class PosixMutexGuard {
 public:
  explicit PosixMutexGuard(pthread_mutex_t& mutex) noexcept : mutex_(&mutex) {
    pthread_mutex_lock(mutex_);
  }
  ~PosixMutexGuard() {
    if (mutex_ != nullptr) pthread_mutex_unlock(mutex_);
  }
  // Gives the mutex up early; the guard then does nothing.
  void Unlock() noexcept {
    if (mutex_ != nullptr) pthread_mutex_unlock(mutex_);
    mutex_ = nullptr;
  }
  PosixMutexGuard(const PosixMutexGuard&) = delete;
  PosixMutexGuard& operator=(const PosixMutexGuard&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// now + ms on the wall clock (the clock condition variables wait against by
// default), microseconds carried into seconds.
inline timespec WallClockDeadline(std::uint32_t ms) noexcept {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::int64_t sec = static_cast<std::int64_t>(now.tv_sec) + ms / 1000;
  std::int64_t usec = static_cast<std::int64_t>(now.tv_usec) + (ms % 1000) * 1000;
  sec += usec / 1000000;
  usec %= 1000000;
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(sec);
  deadline.tv_nsec = static_cast<long>(usec * 1000);
  return deadline;
}

}  // namespace Common::ThreadsDetail
