// Directory change notification on real directories: creation and removal are reported,
// a watch rests until it is re-armed, callbacks may end watches, twenty watches share the
// polling second by second, and the polling thread stops at exit, also with live watches.
#include "files/posix/dir_notification.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text/utf.h"
#include "files/posix/posix_dir.h"
#include "support/assert_recorder.h"
#include "support/run_reset.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Collects reports on the polling thread while the test waits on its own; the mutex guards the two
// lists. A new object carries one reference for its creator, and a watch holds another for as long
// as it uses the callback.
class RecordingCallback : public dir_notification_callback {
 public:
  explicit RecordingCallback(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {}

  void OnDirectoryChanged(i_dir& dir) override {
    if (action) action(dir);
    std::lock_guard<std::mutex> hold(mutex_);
    times_.push_back(Clock::now());
    const char16_t* path = dir.GetDirPath();
    paths_.push_back(path != nullptr ? Common::ConvertToUtf8(path) : "");
    changed_.notify_all();
  }

  // Returns at once if enough reports are already in, and false on timeout. A report is counted
  // after its action has run, so a test woken here finds that action finished.
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, timeout, [&] { return times_.size() >= count; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return times_.size();
  }
  // Returns a copy made under the lock, because the polling thread may still be adding reports.
  std::vector<Clock::time_point> Times() {
    std::lock_guard<std::mutex> hold(mutex_);
    return times_;
  }
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> hold(mutex_);
    return paths_;
  }

  // Read on the polling thread without the lock, so it has to be set before the watch is started.
  std::function<void(i_dir&)> action;

 protected:
  // Called when the last reference is given back. The flag belongs to the test and must outlive
  // the callback.
  void Destroy() noexcept override {
    if (destroyed_ != nullptr) destroyed_->store(true);
    delete this;
  }

 private:
  std::atomic<bool>* destroyed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> times_;
  std::vector<std::string> paths_;
};

// The test's own reference to a callback.
struct CallbackRef {
  explicit CallbackRef(std::atomic<bool>* destroyed = nullptr)
      : callback(new RecordingCallback(destroyed)) {}
  // Gives back only the test's reference; a watch that is still running keeps the callback alive
  // with its own.
  ~CallbackRef() { callback->Release(); }
  RecordingCallback* operator->() const { return callback; }
  RecordingCallback* callback;
};

long Ms(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Long enough for the first look of a single watch to have happened.
void LetTheFirstLookHappen() { std::this_thread::sleep_for(500ms); }

void Touch(const std::string& dir, const std::string& name) {
  test_support::WriteFileText(dir + "/" + name, "x");
}

class DirNotificationTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.File(name); }
  test_support::TempDir temp_;
};

TEST_F(DirNotificationTest, AMissingDirectoryIsReportedOnceCreated) {
  CallbackRef callback;
  posix_dir dir(Path("later"));
  dir.EnableNotification(callback.callback);
  ASSERT_FALSE(dir.Failed());
  // The first look records that the directory is missing. Created before that, it would be part of
  // the starting state and no change at all.
  LetTheFirstLookHappen();
  ASSERT_EQ(mkdir(Path("later").c_str(), 0755), 0);
  const auto created = Clock::now();
  ASSERT_TRUE(callback->WaitFor(1, 3000ms));
  const long latency = Ms(callback->Times()[0] - created);
  RecordProperty("latency_ms", static_cast<int>(latency));
  // One polling interval of a second, plus slack for a busy machine.
  EXPECT_LT(latency, 1700) << "reported " << latency << " ms after the creation";
  // The path comes back with a trailing slash, although the directory was given without one.
  EXPECT_EQ(callback->Paths(), std::vector<std::string>{Path("later") + "/"});
  dir.EnableNotification(nullptr);
}

TEST_F(DirNotificationTest, ARemovedDirectoryIsReportedOnce) {
  ASSERT_EQ(mkdir(Path("gone").c_str(), 0755), 0);
  CallbackRef callback;
  // Without the re-arm the watch would rest after its first report, and a count of 1 would prove
  // nothing.
  callback->action = [](i_dir& changed) { changed.RearmNotification(); };
  posix_dir dir(Path("gone"));
  dir.EnableNotification(callback.callback);
  LetTheFirstLookHappen();
  ASSERT_EQ(rmdir(Path("gone").c_str()), 0);
  ASSERT_TRUE(callback->WaitFor(1, 3000ms));
  std::this_thread::sleep_for(2500ms);  // re-armed, polled twice more: nothing new
  EXPECT_EQ(callback->Count(), 1u);
  dir.EnableNotification(nullptr);
}

TEST_F(DirNotificationTest, NoSecondReportBeforeRearm) {
  ASSERT_EQ(mkdir(Path("w").c_str(), 0755), 0);
  CallbackRef callback;
  posix_dir dir(Path("w"));
  dir.EnableNotification(callback.callback);
  LetTheFirstLookHappen();
  Touch(Path("w"), "a");
  ASSERT_TRUE(callback->WaitFor(1, 3000ms));
  // Made while the watch rests. It must not be reported now, nor be lost: re-arming below has to
  // bring it up without any further change.
  Touch(Path("w"), "b");
  std::this_thread::sleep_for(2200ms);
  EXPECT_EQ(callback->Count(), 1u);
  dir.RearmNotification();
  EXPECT_TRUE(callback->WaitFor(2, 2500ms)) << "the change seen after re-arming";
  dir.EnableNotification(nullptr);
}

TEST_F(DirNotificationTest, OneWatchIsPolledEverySecond) {
  ASSERT_EQ(mkdir(Path("w").c_str(), 0755), 0);
  CallbackRef callback;
  callback->action = [](i_dir& changed) { changed.RearmNotification(); };
  posix_dir dir(Path("w"));
  dir.EnableNotification(callback.callback);
  LetTheFirstLookHappen();
  const auto start = Clock::now();
  // A new file about every 100 ms gives each poll something to report, so the number of reports
  // equals the number of polls: three or four in 3.5 seconds, with one to spare either way.
  for (int i = 0; Clock::now() - start < 3500ms; ++i) {
    Touch(Path("w"), "f" + std::to_string(i));
    std::this_thread::sleep_for(100ms);
  }
  dir.EnableNotification(nullptr);
  const std::size_t reports = callback->Count();
  EXPECT_GE(reports, 2u);
  EXPECT_LE(reports, 5u);
}

TEST_F(DirNotificationTest, TwentyWatchesAreEachPolledAboutEveryTwoSeconds) {
  constexpr int kWatches = 20;
  CallbackRef callback;
  // Re-armed at once, every watch stays in the cycle: twenty of them, 100 ms apart.
  callback->action = [](i_dir& changed) { changed.RearmNotification(); };
  std::vector<std::unique_ptr<posix_dir>> dirs;
  for (int i = 0; i < kWatches; ++i) {
    const std::string path = Path("d" + std::to_string(i));
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    dirs.push_back(std::make_unique<posix_dir>(path));
    dirs.back()->EnableNotification(callback.callback);
  }
  // Every first look: the first watch may wait a second alone, then 100 ms apart.
  std::this_thread::sleep_for(3300ms);
  // First looks only record the starting state and must report nothing.
  EXPECT_EQ(callback->Count(), 0u);
  const auto touched = Clock::now();
  for (int i = 0; i < kWatches; ++i) Touch(Path("d" + std::to_string(i)), "x");
  ASSERT_TRUE(callback->WaitFor(kWatches, 4000ms)) << callback->Count() << " reports";
  const std::vector<Clock::time_point> times = callback->Times();
  const long spread = Ms(times.back() - times.front());
  const long last = Ms(times.back() - touched);
  RecordProperty("spread_ms", static_cast<int>(spread));
  RecordProperty("last_ms", static_cast<int>(last));
  // Twenty reports have 19 gaps of 100 ms, ideally 1900 ms in all. The lower bound leaves room for
  // jitter, yet fails if all watches are polled in one burst.
  EXPECT_GE(spread, 1500) << "reports 100 ms apart";
  EXPECT_LE(last, 3000) << "each directory within one cycle of about two seconds";
  for (auto& dir : dirs) dir->EnableNotification(nullptr);
}

TEST_F(DirNotificationTest, ACallbackMayEndItsOwnWatch) {
  ASSERT_EQ(mkdir(Path("w").c_str(), 0755), 0);
  std::atomic<bool> destroyed{false};
  auto* dir = new posix_dir(Path("w"));
  {
    CallbackRef callback(&destroyed);
    callback->action = [&dir](i_dir&) {
      dir->EnableNotification(nullptr);
      delete dir;
      dir = nullptr;
    };
    dir->EnableNotification(callback.callback);
    LetTheFirstLookHappen();
    Touch(Path("w"), "a");
    ASSERT_TRUE(callback->WaitFor(1, 3000ms));
    std::this_thread::sleep_for(100ms);  // the callback has returned
    EXPECT_EQ(dir, nullptr);
    Touch(Path("w"), "b");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(callback->Count(), 1u);
  }
  // The test's own reference went with the block above, so the flag is set only if the watch has
  // let go as well.
  EXPECT_TRUE(destroyed.load()) << "the watch gave its reference back";
}

TEST_F(DirNotificationTest, ReplacingOrEndingAWatchReleasesTheCallback) {
  std::atomic<bool> first{false};
  std::atomic<bool> second{false};
  {
    auto* a = new RecordingCallback(&first);
    auto* b = new RecordingCallback(&second);
    // The directory need not exist: only the references are tested here, and no report is
    // expected.
    posix_dir dir(Path("x"));
    dir.EnableNotification(a);
    // From here the watch holds the only reference to a, so replacing the callback below must
    // destroy it.
    a->Release();
    EXPECT_FALSE(first.load());
    dir.EnableNotification(b);
    b->Release();
    EXPECT_TRUE(first.load());
    EXPECT_FALSE(second.load());
  }  // the directory ends its watch
  EXPECT_TRUE(second.load());
}

class DirNotificationStopTest : public test_support::CheckReportsTest {
 protected:
  test_support::TempDir temp_;
};

// The stop at exit: live watches are failed checks, and a new watch starts again.
TEST_F(DirNotificationStopTest, StopReportsLiveWatches) {
  {
    CallbackRef callback;
    posix_dir dir(temp_.File("a"));
    dir.EnableNotification(callback.callback);
    // Stops the polling while a watch is still registered, which makes two checks fail, one for
    // the current watch and one for the count.
    StopDirNotification();
    // Ending a watch must still work after the stop, so that the callback's reference is given
    // back.
    dir.EnableNotification(nullptr);
  }
  const auto count = [this](const char* text) {
    int n = 0;
    // Adds 1 for each report that contains the text, however often it occurs in it.
    for (const std::string& r : Reports()) n += r.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("CurrentNotification == 0"), 1);
  EXPECT_EQ(count("NotificationCount == 0"), 1);
  // The stop ran on the test's thread, so joining the polling thread succeeded.
  EXPECT_EQ(count("!res"), 0);

  ASSERT_EQ(mkdir(temp_.File("b").c_str(), 0755), 0);
  CallbackRef again;
  posix_dir dir(temp_.File("b"));
  dir.EnableNotification(again.callback);
  LetTheFirstLookHappen();
  Touch(temp_.File("b"), "x");
  EXPECT_TRUE(again->WaitFor(1, 3000ms)) << "a new polling thread";
  dir.EnableNotification(nullptr);
  StopDirNotification();
  // The two reports are those of the first stop; the second one, with its watch already ended,
  // adds none.
  EXPECT_EQ(Reports().size(), 2u) << "no watch was left to report";
}

// The polling thread belongs to the run: a new one starts without it.
TEST_F(DirNotificationStopTest, ANewRunEndsThePollingThread) {
  const auto threads = [] {
    // The kernel lists one entry here for each thread of the process.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
  };
  // Ends a polling thread that an earlier test may have left, which would otherwise be counted in
  // the starting number.
  test_support::ResetRun();
  const auto before = threads();
  {
    CallbackRef callback;
    posix_dir dir(temp_.File("a"));
    dir.EnableNotification(callback.callback);
    EXPECT_EQ(threads(), before + 1);
    // Ended before the reset, since a watch still live at the stop would be reported and the last
    // check would fail.
    dir.EnableNotification(nullptr);
  }
  test_support::ResetRun();
  EXPECT_EQ(threads(), before);
  EXPECT_TRUE(Reports().empty()) << "no watch was left";
}

TEST_F(DirNotificationStopTest, AStopFromACallbackCannotJoin) {
  ASSERT_EQ(mkdir(temp_.File("w").c_str(), 0755), 0);
  CallbackRef callback;
  // Runs on the polling thread itself. A thread cannot join itself, so the join returns an error
  // and the check on its result fails, once.
  callback->action = [](i_dir&) { StopDirNotification(); };
  posix_dir dir(temp_.File("w"));
  dir.EnableNotification(callback.callback);
  LetTheFirstLookHappen();
  Touch(temp_.File("w"), "x");
  ASSERT_TRUE(callback->WaitFor(1, 3000ms));
  dir.EnableNotification(nullptr);
  int joins = 0;
  for (const std::string& r : Reports())
    joins += r.find("Assertion failed: !res") != std::string::npos;
  EXPECT_EQ(joins, 1);
}

TEST(DirNotificationExitTest, TheProgramExitsWithALiveWatch) {
  // This style starts the test program afresh for the child instead of only forking, so the child
  // does not depend on threads that earlier tests left in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::TempDir temp;
  // The child leaves both the watch and the callback alive on purpose. std::exit runs the exit
  // handlers, where the stop must report the live watch on stderr and still let the program end
  // with code 0.
  EXPECT_EXIT(
      {
        alarm(20);  // a hang ends by the signal, and the test fails
        auto* callback = new RecordingCallback;
        auto* dir = new posix_dir(temp.path());
        dir->EnableNotification(callback);
        std::this_thread::sleep_for(200ms);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "NotificationCount == 0");
}

}  // namespace
