/*
 * Runs the same checks on both lock types, then looks at what sets each apart: the mutex's report
 * text and the recursive lock's semaphore. Both may be taken again by their owner and become free
 * only after as many unlocks. The semaphore tests need real contention, so a helper thread holds
 * the lock while others try to take it. That a thread is blocked cannot be seen directly, so some
 * checks sleep briefly and confirm that it has not got through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/threads/event.h"
#include "core/threads/mutex.h"
#include "core/threads/recursive_lock.h"
#include "core/threads/thread.h"
#include "core/threads/threads_test_util.h"

namespace {

using threads_test::AssertRecorder;
using threads_test::WaitUntil;

// Both locks are usable with static storage before any start-up code runs.
constinit Common::Mutex static_mutex;
constinit RecursiveLock static_lock;

// Each test builds a new fixture, so each starts with an unlocked lock of the type under test.
template <typename Lock>
class Locks : public testing::Test {
 protected:
  Lock lock_;
};

using LockTypes = testing::Types<Common::Mutex, RecursiveLock>;
TYPED_TEST_SUITE(Locks, LockTypes);

TYPED_TEST(Locks, ReentrantUnderContentionKeepsExclusion) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  // Concurrent increments could lose updates, so the exact total of 4 times 20000, or 80000,
  // depends on the lock excluding the other threads.
  long counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Common::LockGuard<TypeParam> outer(this->lock_);
        Common::LockGuard<TypeParam> inner(this->lock_);  // re-entered
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// Unlocks one and two must leave the other thread blocked; only the third lets it in.
TYPED_TEST(Locks, TakenThreeTimesNeedsThreeUnlocks) {
  this->lock_.Lock();
  this->lock_.Lock();
  this->lock_.Lock();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    this->lock_.Lock();
    acquired.store(true);
    this->lock_.Unlock();
  });
  for (int unlock = 1; unlock <= 2; ++unlock) {
    this->lock_.Unlock();
    // Gives the other thread time to slip in, should the lock have been freed too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load()) << "after unlock " << unlock;
  }
  this->lock_.Unlock();
  EXPECT_TRUE(WaitUntil([&] { return acquired.load(); }));
  other.join();
}

TYPED_TEST(Locks, UnlockByANonOwnerIsReportedAndIgnored) {
  AssertRecorder asserts;
  this->lock_.Lock();
  // The foreign unlock must not lower the owner's count, or the thread started below would get in
  // at once.
  std::thread intruder([&] { this->lock_.Unlock(); });
  intruder.join();
  EXPECT_EQ(asserts.Count("core/common/unix/mutex_unix"), 1);

  // Still held by the owner: another thread gets it only after the owner lets go.
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    this->lock_.Lock();
    acquired.store(true);
    this->lock_.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  this->lock_.Unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(Mutex, NonOwnerUnlockNamesTheLikelyCause) {
  AssertRecorder asserts;
  static_mutex.Lock();
  std::thread([] { static_mutex.Unlock(); }).join();
  // The owner's unlock still works after the refused one and adds no report. It also leaves the
  // static mutex free.
  static_mutex.Unlock();
  EXPECT_EQ(asserts.Count("Probably unlock from non-owner thread!"), 1);
}

// Holds `lock` in a second thread until released, so that the test thread contends.
struct Holder {
  RecursiveLock& lock;
  // Both events are manual-reset, so a Set that comes before the matching wait is not lost.
  Common::Event held{true, false};
  Common::Event release{true, false};
  std::thread thread;

  // Returns only once the other thread owns the lock, so whoever tries next is certain to contend.
  explicit Holder(RecursiveLock& l) : lock(l) {
    thread = std::thread([this] {
      lock.Lock();
      held.Set();
      release.WaitForever();
      lock.Unlock();
    });
    held.WaitForever();
  }
  // Must run before the holder is destroyed, because destroying a std::thread that is still
  // joinable ends the program.
  void Release() {
    release.Set();
    thread.join();
  }
};

TEST(RecursiveLock, SemaphoreAppearsOnlyWithContention) {
  RecursiveLock lock;
  // Taking the lock twice from one thread is not contention and must not create a semaphore.
  lock.Lock();
  lock.Lock();
  lock.Unlock();
  lock.Unlock();
  EXPECT_FALSE(lock.HasSemaphore()) << "no contention, no semaphore";

  Holder holder(lock);
  std::thread contender([&] {
    lock.Lock();
    lock.Unlock();
  });
  // Seen while the holder still has the lock, so it is the blocked contender that brought the
  // semaphore about.
  EXPECT_TRUE(WaitUntil([&] { return lock.HasSemaphore(); }));
  holder.Release();
  contender.join();
  EXPECT_TRUE(lock.HasSemaphore()) << "kept for later contention until retired";
}

TEST(RecursiveLock, RetiredLockGivesItsSemaphoreBackAndStaysUsable) {
  for (int contenders : {1, 3}) {
    // Comes before the contention. On the second pass the lock is already retired, so repeating
    // the call must do no harm.
    static_lock.Retire();
    Holder holder(static_lock);
    std::vector<std::thread> threads;
    for (int i = 0; i < contenders; ++i) {
      threads.emplace_back([] {
        // Taken twice, so giving the semaphore back must also work when the last user had
        // re-entered.
        Common::LockGuard<RecursiveLock> outer(static_lock);
        Common::LockGuard<RecursiveLock> inner(static_lock);
      });
    }
    EXPECT_TRUE(WaitUntil([] { return static_lock.HasSemaphore(); })) << contenders;
    holder.Release();
    for (auto& t : threads) t.join();
    // Read after all threads are joined, when nobody can need the semaphore any more.
    EXPECT_FALSE(static_lock.HasSemaphore()) << contenders << " contenders";
  }
}

}  // namespace
