#include "core/threads/thread.h"

#include <sched.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <type_traits>

#include "core/diag/safe_assert.h"
#include "core/threads/posix_detail.h"

namespace Common {

static_assert(std::is_integral_v<pthread_t>, "a pthread_t of 0 marks 'no thread'");

namespace {
constexpr const char* kSource = "core/common/unix/thread_unix";
}  // namespace

// Shared by the Thread object and the running thread; the last of the two frees it.
struct ThreadData {
  pthread_t thread = 0;  // the thread's identity, kept after the handle is given up
  pthread_t handle = 0;  // guarded by state_lock
  pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t finished_condition = PTHREAD_COND_INITIALIZER;
  std::atomic<std::int64_t> references{2};
  Thread::Function function;
  void* argument;
  std::atomic<std::uint32_t> exit_code{Thread::kNoExitCode};
  bool finished = false;    // guarded by state_lock
  bool terminated = false;  // guarded by state_lock

  ThreadData(Thread::Function f, void* a) : function(f), argument(a) {}
};

namespace {

void Release(ThreadData* data) noexcept {
  if (data->references.fetch_sub(1) != 1) return;
  pthread_cond_destroy(&data->finished_condition);
  pthread_mutex_destroy(&data->state_lock);
  delete data;
}

// Marks the thread finished and drops the thread's reference, however the body
// ended: by returning, or by the unwinding of a cancellation or a self-Terminate.
class FinishOnExit {
 public:
  explicit FinishOnExit(ThreadData* data) noexcept : data_(data) {}
  ~FinishOnExit() {
    if (data_ != nullptr) Finish(nullptr);
  }
  void Returned(std::uint32_t code) noexcept {
    Finish(&code);
    data_ = nullptr;
  }
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  void Finish(const std::uint32_t* code) noexcept {
    {
      ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
      if (code != nullptr && !data_->terminated) data_->exit_code.store(*code);
      data_->finished = true;
      pthread_cond_broadcast(&data_->finished_condition);
    }
    Release(data_);
  }

  ThreadData* data_;
};

void* ThreadEntry(void* raw) {
  auto* data = static_cast<ThreadData*>(raw);
  {
    // Also waits until the constructor has stored the handle.
    ThreadsDetail::PosixMutexGuard guard(data->state_lock);
    int old = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &old);
  }
  FinishOnExit finish(data);
  const std::uint32_t code = data->function(data->argument);
  int old = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  finish.Returned(code);
  return nullptr;
}

}  // namespace

std::uint64_t CurrentThreadId() noexcept { return static_cast<std::uint64_t>(pthread_self()); }

// A sleep is where a terminated thread is most often cancelled. The unwinding
// then starts in this frame; under AddressSanitizer, the redzones of an
// instrumented frame here trip the sanitizer's own stack clean-up in the first
// landing pad above, so this frame is left uninstrumented.
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address))
#endif
void SleepMilliseconds(std::uint32_t ms) {
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

Thread::Thread(Function function, void* argument) : data_(new ThreadData(function, argument)) {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  int rc = 0;
  {
    ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
    rc = pthread_create(&data_->thread, nullptr, &ThreadEntry, data_);
    if (rc != 0) data_->thread = 0;
    data_->handle = data_->thread;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) {
    MV_SAFE_ASSERT_AT("pthread_create failed", kSource);
    Release(data_);  // the reference the thread would have held
  }
}

Thread::~Thread() {
  {
    ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
    if (data_->handle != 0) {
      MV_SAFE_ASSERT_AT("Wait() not called for destroying thread.", kSource);
      pthread_detach(data_->handle);
      data_->handle = 0;
    }
  }
  Release(data_);
}

void Thread::Wait() {
  pthread_t handle = 0;
  {
    ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
    handle = data_->handle;
    if (handle == 0) return;
    data_->handle = 0;
    if (pthread_equal(data_->thread, pthread_self())) {
      MV_SAFE_ASSERT_AT("Data->Handle != pthread_self()", kSource);
      pthread_detach(handle);  // nobody can join it now; let it clean up after itself
      return;
    }
  }
  pthread_join(handle, nullptr);
}

bool Thread::Wait(std::uint32_t ms) {
  if (ms == kWaitForever) {
    Wait();
    return true;
  }
  bool finished = false;
  {
    ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
    // Joined or terminated already: finished. Never started: nothing can finish, so the
    // wait runs out like any other.
    if (data_->handle == 0 && data_->finished) return true;
    if (!data_->finished) {
      const timespec deadline = ThreadsDetail::WallClockDeadline(ms);
      while (!data_->finished) {
        if (pthread_cond_timedwait(&data_->finished_condition, &data_->state_lock, &deadline) !=
            0) {
          break;
        }
      }
    }
    finished = data_->finished;
  }
  if (!finished) return false;
  Wait();
  return true;
}

void Thread::Terminate() {
  pthread_t handle = 0;
  {
    ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
    if (data_->finished) return;
    if (data_->thread != 0 && pthread_equal(data_->thread, pthread_self())) {
      data_->terminated = true;
      guard.Unlock();
      pthread_exit(nullptr);  // the entry's FinishOnExit marks it finished on the way out
    }
    handle = data_->handle;
    if (handle == 0) return;
    data_->terminated = true;
    pthread_cancel(handle);
    data_->handle = 0;
  }
  // Joined outside the state lock: the cancelled thread takes it while finishing.
  pthread_join(handle, nullptr);
  ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
  data_->finished = true;
  pthread_cond_broadcast(&data_->finished_condition);
}

pthread_t Thread::NativeHandle() {
  ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
  return data_->handle;
}

std::uint32_t Thread::GetExitCode() { return data_->exit_code.load(); }

namespace {

struct PriorityRange {
  int min;
  int mid;
  int max;
};

PriorityRange RangeOf(int policy) noexcept {
  const int min = sched_get_priority_min(policy);
  const int max = sched_get_priority_max(policy);
  return {min, (min + max) / 2, max};
}

}  // namespace

void Thread::SetPriority(int level) {
  ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
  if (data_->finished) return;
  if (data_->handle == 0) {
    MV_SAFE_ASSERT_AT("Data->Handle", kSource);
    return;
  }
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(data_->handle, &policy, &param) != 0) {
    MV_SAFE_ASSERT_AT("false", kSource);
    return;
  }
  const PriorityRange range = RangeOf(policy);
  switch (level) {
    case kLowest:
      param.sched_priority = range.min;
      break;
    case kBelowNormal:
      param.sched_priority = range.mid - 1;
      break;
    case kNormal:
      param.sched_priority = range.mid;
      break;
    case kHighest:
      param.sched_priority = range.max;
      break;
    default:
      return;
  }
  pthread_setschedparam(data_->handle, policy, &param);  // a refused value keeps the priority
}

int Thread::GetPriority() {
  ThreadsDetail::PosixMutexGuard guard(data_->state_lock);
  if (data_->finished) return kNormal;
  if (data_->handle == 0) {
    MV_SAFE_ASSERT_AT("Data->Handle", kSource);
    return kNormal;
  }
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(data_->handle, &policy, &param) != 0) {
    MV_SAFE_ASSERT_AT("false", kSource);
    return kNormal;
  }
  const PriorityRange range = RangeOf(policy);
  const int p = param.sched_priority;
  if (p <= range.min) return kLowest;
  if (p < range.mid) return kBelowNormal;
  if (p < range.max) return kNormal;
  return kHighest;
}

}  // namespace Common
