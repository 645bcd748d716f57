// The watch queue and the polling thread of directory change notification. Everything is
// guarded by one mutex, released only while the thread waits and while a callback runs:
// callbacks may then enable, disable or re-arm any watch, their own included. Deadlines are
// taken from the steady clock, so a change of the system time neither stalls nor hurries
// the polling.
#include "files/posix/dir_notification.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

#include "core/base/run_value.h"
#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"

namespace {

constexpr const char* kSource = "core/file/unix/posixsp";

struct NotificationState {
  std::mutex mutex;
  std::condition_variable wake;
  pthread_t thread{};
  bool running = false;
  // Each start and each stop moves it on: a thread whose generation is over ends.
  std::uint64_t generation = 0;
  DirNotificationRecord* current = nullptr;  // the queue: circular, next = polled later
  std::size_t count = 0;
  std::uint64_t signals = 0;  // records queued into an empty queue: they are polled at once
  bool handlersRegistered = false;
};

// Never destroyed: the exit handler and a late callback may still use it.
NotificationState& State() {
  static auto* state = new NotificationState;
  return *state;
}

// A new run starts without the last one's polling thread; its first watch starts another.
const Common::RunValue kPoller([] { StopDirNotification(); });

// Queued records go just before the current one: the last place of the polling cycle.
void Queue(NotificationState& s, DirNotificationRecord* record) {
  if (record->queued) return;
  record->queued = true;
  ++s.count;
  if (s.current == nullptr) {
    record->next = record->previous = record;
    s.current = record;
    ++s.signals;
    s.wake.notify_all();
    return;
  }
  record->next = s.current;
  record->previous = s.current->previous;
  s.current->previous->next = record;
  s.current->previous = record;
}

void Unqueue(NotificationState& s, DirNotificationRecord* record) {
  if (!record->queued) return;
  record->queued = false;
  --s.count;
  if (record->next == record) {
    s.current = nullptr;
  } else {
    record->previous->next = record->next;
    record->next->previous = record->previous;
    if (s.current == record) s.current = record->next;
  }
  record->next = record->previous = nullptr;
}

struct PollTime {
  std::int64_t seconds;
  std::int64_t nanoseconds;
  bool operator==(const PollTime&) const = default;
};

PollTime ModificationTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {0, -2};
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// One poll of the current record; true when it changed and was reported (the mutex was
// released meanwhile).
bool PollCurrent(NotificationState& s, std::unique_lock<std::mutex>& lock) {
  DirNotificationRecord* record = s.current;
  s.current = record->next;
  const PollTime now = ModificationTime(record->path);
  const PollTime seen{record->seconds, record->nanoseconds};
  if (now == seen) return false;
  record->seconds = now.seconds;
  record->nanoseconds = now.nanoseconds;
  if (seen == PollTime{0, -1}) return false;  // the first look
  Unqueue(s, record);
  ++record->references;  // dropped by the directory object the callback gets
  dir_notification_callback* callback = record->callback;
  callback->AddRef();
  lock.unlock();
  record->Report(*callback);
  callback->Release();
  lock.lock();
  return true;
}

void* PollThread(void* argument) {
  NotificationState& s = State();
  const auto generation = reinterpret_cast<std::uintptr_t>(argument);
  std::unique_lock<std::mutex> lock(s.mutex);
  const auto over = [&] { return s.generation != generation; };
  while (!over()) {
    if (s.current == nullptr) {
      s.wake.wait(lock);
      continue;
    }
    if (PollCurrent(s, lock) && (over() || s.current == nullptr)) continue;
    const auto interval = std::chrono::milliseconds(
        std::max<std::size_t>(100, 1000 / std::max<std::size_t>(s.count, 1)));
    const std::uint64_t signals = s.signals;
    s.wake.wait_until(lock, std::chrono::steady_clock::now() + interval,
                      [&] { return over() || s.signals != signals; });
  }
  return nullptr;
}

void StopAtExit() { StopDirNotification(); }

// A child made by fork has no polling thread; a watch there starts one of its own.
void PrepareFork() { State().mutex.lock(); }
void ParentAfterFork() { State().mutex.unlock(); }
void ChildAfterFork() {
  NotificationState& s = State();
  s.running = false;
  ++s.generation;
  s.mutex.unlock();
}

// Under the mutex. Threads start with every signal blocked, as the program's other threads.
bool StartThread(NotificationState& s) {
  if (!s.handlersRegistered) {
    std::atexit(&StopAtExit);
    pthread_atfork(&PrepareFork, &ParentAfterFork, &ChildAfterFork);
    s.handlersRegistered = true;
  }
  const std::uint64_t generation = ++s.generation;
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const int rc = pthread_create(&s.thread, nullptr, &PollThread,
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(generation)));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  s.running = rc == 0;
  return s.running;
}

}  // namespace

void DirNotificationRecord::Report(dir_notification_callback& to) {
  posix_dir dir(path);
  dir.notification_ = this;
  to.OnDirectoryChanged(dir);
}  // the directory drops its reference to the record here

void posix_dir::EnableNotification(dir_notification_callback* callback) {
  NotificationState& s = State();
  dir_notification_callback* released = nullptr;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (callback != nullptr) {
      if (notification_ == nullptr) {
        auto* record = new (std::nothrow) DirNotificationRecord;
        if (record == nullptr || (!s.running && !StartThread(s))) {
          delete record;
          lock.unlock();
          SetLastError(MakeFileError(FileError::kOpen, MV_SITE("EnableNotification")));
          return;
        }
        record->path = path_;
        notification_ = record;
      }
      released = notification_->callback;
      callback->AddRef();
      notification_->callback = callback;
      Queue(s, notification_);
    } else if (notification_ != nullptr) {
      DirNotificationRecord* record = notification_;
      notification_ = nullptr;
      if (--record->references == 0) {
        Unqueue(s, record);
        released = record->callback;
        delete record;
      }
    }
  }
  // Released without the mutex: a callback's destructor may use watches itself.
  if (released != nullptr) released->Release();
  ClearLastError();
}

void posix_dir::RearmNotification() {
  NotificationState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (notification_ != nullptr) Queue(s, notification_);
}

void StopDirNotification() {
  NotificationState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.running) return;
  if (s.current != nullptr) MV_SAFE_ASSERT_AT("CurrentNotification == 0", kSource);
  if (s.count != 0) MV_SAFE_ASSERT_AT("NotificationCount == 0", kSource);
  ++s.generation;
  s.running = false;
  const pthread_t thread = s.thread;
  s.wake.notify_all();
  lock.unlock();
  const int res = pthread_join(thread, nullptr);
  if (res != 0) {
    MV_SAFE_ASSERT_AT("!res", kSource);
    pthread_detach(thread);  // it ends by itself once its callback returns
  }
}
