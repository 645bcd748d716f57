#include "core/threads/event.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "core/diag/safe_assert.h"
#include "core/threads/posix_detail.h"

namespace Common {

namespace {

constexpr const char* kSource = "core/common/unix/event_unix";

// signalled_by of a waiter that timed out (or was abandoned by Destroy): no
// later Set spends its signal on it.
const Event* const kNotSignalled = reinterpret_cast<const Event*>(~std::uintptr_t{0});

}  // namespace

// One wait, on the waiting thread's stack.
struct EventWaiter {
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
  pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  const Event* signalled_by = nullptr;  // guarded by lock (and by the event's lock when set)

  EventWaiter() = default;
  EventWaiter(const EventWaiter&) = delete;
  EventWaiter& operator=(const EventWaiter&) = delete;
  ~EventWaiter() {
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&lock);
  }
};

// Takes a queued waiter out of the event's queue when the wait ends, also when a
// cancellation unwinds the waiting thread.
class EventQueueEntry {
 public:
  EventQueueEntry(Event& event, EventWaiter& waiter) noexcept : event_(event), waiter_(waiter) {}
  ~EventQueueEntry() {
    if (queued_) event_.Dequeue(waiter_, /*unwinding=*/true);
  }
  void Leave() noexcept {
    event_.Dequeue(waiter_, /*unwinding=*/false);
    queued_ = false;
  }
  EventQueueEntry(const EventQueueEntry&) = delete;
  EventQueueEntry& operator=(const EventQueueEntry&) = delete;

 private:
  Event& event_;
  EventWaiter& waiter_;
  bool queued_ = true;
};

namespace {

// Blocks until the waiter is marked, or until `ms` have passed on the wall clock.
void Block(EventWaiter& waiter, std::uint32_t ms) {
  ThreadsDetail::PosixMutexGuard guard(waiter.lock);
  if (ms == kWaitForever) {
    while (waiter.signalled_by == nullptr) {
      if (pthread_cond_wait(&waiter.condition, &waiter.lock) != 0) {
        MV_SAFE_ASSERT_AT("pthread_cond_wait() failed", kSource);
        break;
      }
    }
  } else {
    const timespec deadline = ThreadsDetail::WallClockDeadline(ms);
    while (waiter.signalled_by == nullptr) {
      if (pthread_cond_timedwait(&waiter.condition, &waiter.lock, &deadline) != 0) break;
    }
  }
  if (waiter.signalled_by == nullptr) waiter.signalled_by = kNotSignalled;
}

}  // namespace

Event::Event(bool manual_reset, bool initially_signalled) noexcept
    : manual_reset_(manual_reset), signalled_(initially_signalled) {}

Event::~Event() {
  Destroy();
  pthread_mutex_destroy(&lock_);
}

void Event::Init(bool manual_reset, bool initially_signalled) noexcept {
  ThreadsDetail::PosixMutexGuard guard(lock_);
  manual_reset_ = manual_reset;
  signalled_ = initially_signalled;
}

void Event::Destroy() noexcept {
  // Waiting for abandoned waiters to leave must not be cut short by a cancellation.
  int old_state = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
  pthread_mutex_lock(&lock_);
  if (waiters_ != nullptr && !waiters_->empty()) {
    MV_SAFE_ASSERT_AT("Destroying Event which is being Wait()'ed for", kSource);
    while (!waiters_->empty()) {
      for (EventWaiter* waiter : *waiters_) {
        ThreadsDetail::PosixMutexGuard waiter_guard(waiter->lock);
        if (waiter->signalled_by == nullptr) {
          waiter->signalled_by = kNotSignalled;
          pthread_cond_signal(&waiter->condition);
        }
      }
      pthread_mutex_unlock(&lock_);
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
      pthread_mutex_lock(&lock_);
    }
  }
  delete waiters_;
  waiters_ = nullptr;
  pthread_mutex_unlock(&lock_);
  pthread_setcancelstate(old_state, &old_state);
}

void Event::Set() noexcept {
  ThreadsDetail::PosixMutexGuard guard(lock_);
  if (signalled_) return;
  signalled_ = true;
  if (waiters_ == nullptr) return;
  for (EventWaiter* waiter : *waiters_) {
    if (waiter == nullptr) {
      MV_SAFE_ASSERT_AT("waiter", kSource);
      continue;
    }
    ThreadsDetail::PosixMutexGuard waiter_guard(waiter->lock);
    if (waiter->signalled_by != nullptr) continue;  // timed out: skipped, the signal is kept
    waiter->signalled_by = this;
    pthread_cond_signal(&waiter->condition);
    if (!manual_reset_) {
      signalled_ = false;
      break;
    }
  }
}

void Event::Reset() noexcept {
  ThreadsDetail::PosixMutexGuard guard(lock_);
  signalled_ = false;
}

bool Event::Wait(std::uint32_t ms) {
  EventWaiter waiter;
  {
    ThreadsDetail::PosixMutexGuard guard(lock_);
    if (signalled_) {
      if (!manual_reset_) signalled_ = false;
      return true;
    }
    if (ms == 0) return false;
    if (waiters_ == nullptr) waiters_ = new std::vector<EventWaiter*>;
    waiters_->push_back(&waiter);
  }
  EventQueueEntry entry(*this, waiter);
  Block(waiter, ms);
  // Only a Destroy under the waiter ends a wait for ever without the signal.
  const bool signalled = waiter.signalled_by == this;
  if (ms == kWaitForever && !signalled) MV_SAFE_ASSERT_AT("millisec != ~0U || result", kSource);
  entry.Leave();
  return signalled;
}

std::size_t Event::QueuedWaiters() noexcept {
  ThreadsDetail::PosixMutexGuard guard(lock_);
  return waiters_ == nullptr ? 0 : waiters_->size();
}

void Event::Dequeue(EventWaiter& waiter, bool unwinding) noexcept {
  ThreadsDetail::PosixMutexGuard guard(lock_);
  if (waiters_ != nullptr) {
    auto it = std::find(waiters_->begin(), waiters_->end(), &waiter);
    if (it != waiters_->end()) waiters_->erase(it);
  }
  if (!unwinding) return;
  // A cancelled waiter may have been chosen by an automatic-reset Set just
  // before: hand that signal on instead of losing it.
  bool had_signal = false;
  {
    ThreadsDetail::PosixMutexGuard waiter_guard(waiter.lock);
    had_signal = waiter.signalled_by == this;
    waiter.signalled_by = kNotSignalled;
  }
  if (had_signal && !manual_reset_) Set();
}

}  // namespace Common
