// A status window for a wait whose length nobody knows beforehand (a service that is slow
// to answer, or not there and retried for the caller's budget): it appears only once the
// wait has lasted a second, on the screen of an interactive run, and stays until the wait
// ends; the trace log says what the run waits for and how long it waited, in every run.
// An unattended run's output stays as it is. A wait inside another one adds nothing, and
// a wait of a thread other than the run's first one is only logged: the screen is that
// thread's.
//
//   const Setup::DelayedStatus wait("the ostrel service: IsRegistered", waitingText);
//   registered = front.IsRegistered();   // the window, if it came, goes with `wait`
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace Setup {

class Operator;

inline constexpr std::chrono::milliseconds kDelayedStatusAfter{1000};

class DelayedStatus {
 public:
  // `what`: an English text for the trace log ("Waiting for <what>"); `text`: the window's.
  DelayedStatus(std::string what, std::string text,
                std::chrono::milliseconds after = kDelayedStatusAfter);
  // Closes the window when it came and logs the wait's length when it was logged.
  ~DelayedStatus();
  DelayedStatus(const DelayedStatus&) = delete;
  DelayedStatus& operator=(const DelayedStatus&) = delete;

 private:
  void Watch(std::chrono::milliseconds after);

  std::string what_;
  std::string text_;
  Operator* screen_ = nullptr;  // the operator when it is a person's, else null
  bool outermost_ = false;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool logged_ = false;
  bool shown_ = false;
  std::thread watcher_;
};

}  // namespace Setup
