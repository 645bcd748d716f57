#include "run/operator/delayed_status.h"

#include "run/log/trace_log.h"
#include "run/operator/operator.h"

namespace Setup {
namespace {

// The delayed windows open on the thread that waits: nested ones would only repeat the
// outer one's words.
thread_local int g_depth = 0;

// The screen belongs to the program's first thread, which runs the steps of the run: a
// wait of another thread (a poller's, while a question is on the screen) is only logged.
const std::thread::id g_screenThread = std::this_thread::get_id();

}  // namespace

DelayedStatus::DelayedStatus(std::string what, std::string text, std::chrono::milliseconds after)
    : what_(std::move(what)), text_(std::move(text)), outermost_(g_depth++ == 0) {
  if (!outermost_) return;
  Operator& op = CurrentOperator();
  if (op.Interactive() && std::this_thread::get_id() == g_screenThread) screen_ = &op;
  start_ = std::chrono::steady_clock::now();
  watcher_ = std::thread(&DelayedStatus::Watch, this, after);
}

DelayedStatus::~DelayedStatus() {
  --g_depth;
  if (!outermost_) return;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    done_ = true;
  }
  ended_.notify_one();
  watcher_.join();
  // The thread that waited closes what the watcher opened: the screen is its own again.
  if (shown_) screen_->CloseStatus();
  if (logged_) {
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start_;
    TraceLog::Info("Waited %.1f s for %s", waited.count(), what_.c_str());
  }
}

// While the waiting thread is blocked in the call it waits for, the screen is free: the
// window is drawn from here, and the destructor takes the screen back only after this
// thread has ended.
void DelayedStatus::Watch(std::chrono::milliseconds after) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (ended_.wait_for(hold, after, [this] { return done_; })) return;
  TraceLog::Info("Waiting for %s", what_.c_str());
  logged_ = true;
  if (screen_ == nullptr) return;
  screen_->OpenStatus({50, 5, "", text_});
  shown_ = true;
}

}  // namespace Setup
