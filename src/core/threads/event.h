// Common::Event: an event with manual or automatic reset and timed waits.
// A manual-reset event stays signalled until Reset and releases every waiter;
// an automatic-reset event releases exactly one waiter per Set (the longest
// waiting one), or stays signalled until the next Wait when nobody waits.
//
//   Common::Event stop(/*manual_reset=*/false, /*initially_signalled=*/false);
//   while (!stop.Wait(poll_interval_ms)) Poll();     // another thread: stop.Set()
//
// Waits are cancellation points: a thread terminated while waiting leaves the
// queue cleanly and passes on an automatic-reset signal it had been given.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/threads/timeout.h"

namespace Common {

struct EventWaiter;

class Event {
 public:
  // Automatic reset, not signalled; constant-initialised, so usable with static storage.
  constexpr Event() noexcept = default;
  Event(bool manual_reset, bool initially_signalled) noexcept;
  // Destroy, then the event's own lock is destroyed.
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Sets the kind and the state.
  void Init(bool manual_reset, bool initially_signalled) noexcept;
  // Frees the waiter queue. Destroying an event that threads still wait on is a
  // failed check: those waits end unsignalled (false) and Destroy returns only
  // after every one of them has left, so nothing they use is freed under them.
  // The event can be waited on again afterwards.
  void Destroy() noexcept;
  void Set() noexcept;
  void Reset() noexcept;
  // True when the event was signalled for this caller, false after `ms`
  // milliseconds (0: only a test; kWaitForever: no time-out).
  bool Wait(std::uint32_t ms);
  bool WaitForever() { return Wait(kWaitForever); }

  // For tests: how many waits are queued right now.
  std::size_t QueuedWaiters() noexcept;

 private:
  friend class EventQueueEntry;

  void Dequeue(EventWaiter& waiter, bool unwinding) noexcept;

  pthread_mutex_t lock_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  std::vector<EventWaiter*>* waiters_ = nullptr;  // arrival order; made by the first blocking wait
  bool manual_reset_ = false;
  bool signalled_ = false;
};

}  // namespace Common
