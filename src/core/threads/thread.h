// Common::Thread: a thread started at construction that runs one function, with
// join, timed join, termination, priorities and the function's exit code; plus
// SleepMilliseconds and the current thread's identifier.
//
//   Common::Thread reader(&ReadPipe, &pipe_state);    // runs ReadPipe(&pipe_state)
//   if (!reader.Wait(5000)) reader.Terminate();
//   std::uint32_t code = reader.GetExitCode();        // kNoExitCode when terminated
//
// Threads start with every signal blocked. Terminate cancels at the thread's next
// cancellation point (sleeps, waits, blocking reads), unwinding its stack so that
// destructors run; a thread body must not swallow that unwinding with catch (...)
// without rethrowing, and must not be noexcept. A body that never reaches a
// cancellation point cannot be terminated from outside.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "core/threads/timeout.h"

namespace Common {

// The calling thread's pthread_self() as an integer.
std::uint64_t CurrentThreadId() noexcept;

// Sleeps the whole time, resuming after interruptions by signals.
void SleepMilliseconds(std::uint32_t ms);

class ThreadAccessor {
 public:
  virtual ~ThreadAccessor() = default;
  // Joins the thread; returns at once when there is none (any more).
  virtual void Wait() = 0;
  // True (and joined) when the thread finished within `ms` milliseconds.
  virtual bool Wait(std::uint32_t ms) = 0;
  virtual void Terminate() = 0;
  // 0 once the thread has been joined, detached or terminated.
  virtual pthread_t NativeHandle() = 0;
  virtual void SetPriority(int level) = 0;
  virtual int GetPriority() = 0;
  virtual std::uint32_t GetExitCode() = 0;
};

struct ThreadData;

class Thread final : public ThreadAccessor {
 public:
  using Function = std::uint32_t (*)(void* argument);

  static constexpr std::uint32_t kNoExitCode = 0xFFFFFFFFu;
  // Priority levels, mapped onto the range of the thread's scheduling policy.
  static constexpr int kLowest = 0;
  static constexpr int kBelowNormal = 1;
  static constexpr int kNormal = 2;
  static constexpr int kHighest = 3;

  // Starts function(argument) at once. When the thread cannot be created this is
  // reported as a failed check; Wait then returns at once and the exit code stays
  // kNoExitCode.
  Thread(Function function, void* argument);
  // A thread neither waited for nor terminated is a failed check, and is detached.
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void Wait() override;
  bool Wait(std::uint32_t ms) override;
  // From another thread: cancels and joins the thread. From the thread itself:
  // ends it (the caller's stack unwinds). Nothing once the thread has finished.
  void Terminate() override;
  pthread_t NativeHandle() override;
  void SetPriority(int level) override;
  int GetPriority() override;
  std::uint32_t GetExitCode() override;

 private:
  ThreadData* data_;
};

}  // namespace Common
