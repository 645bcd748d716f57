/*
 * Lends out libcurl easy handles up to a fixed limit, reusing returned ones and making a new one
 * when none is idle. A loan is counted under the mutex before its handle exists, and the
 * BorrowedHandle destructor gives it back through a weak reference, so a loan does not keep the
 * pool alive. The end of a loan, by return or by failed creation, is also what ends a drain. Whom
 * to wake is decided under the mutex and carried out after its release.
 */
#include "agentcore/curl/handle_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "agentcore/curl/curl_calls_impl.h"
#include "agentcore/curl/curl_request.h"
#include "agentcore/error/osk_log.h"
#include "http/curl/curl_handles.h"

namespace Osk {
namespace {

struct Load {
  std::uint32_t borrowed = 0;
  std::uint32_t capacity = 0;
  bool draining = false;
};

// "(<borrowed>/<capacity> handles are borrowed)", " (draining))" in place of the last ")".
std::string LoadText(const Load& load) {
  std::ostringstream text;
  text << "(" << load.borrowed << "/" << load.capacity << " handles are borrowed"
       << (load.draining ? " (draining))" : ")");
  return text.str();
}

enum class WakeUp { kNone, kOne, kAll };

const char* WakeUpText(WakeUp wake) {
  switch (wake) {
    case WakeUp::kOne:
      return " (notify one)";
    case WakeUp::kAll:
      return " (notify all)";
    case WakeUp::kNone:
      break;
  }
  return " (notify none)";
}

}  // namespace

class CURLEasyHandlePool::Impl {
 public:
  explicit Impl(std::uint32_t capacity) : capacity_(capacity) {}

  void* Borrow();
  void Return(void* handle);
  void RequestDraining();
  bool IsDraining() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return draining_;
  }

 private:
  // Takes no lock itself: the caller holds mutex_, or the three values could come from different
  // moments.
  Load Snapshot() const { return {borrowed_, capacity_, draining_}; }
  // After a loan ends (under the mutex): who is to be woken, and whether a drain ended.
  WakeUp ChooseWakeUp(bool& drainEnded);
  void Wake(WakeUp wake) {
    if (wake == WakeUp::kOne) waiters_.notify_one();
    if (wake == WakeUp::kAll) waiters_.notify_all();
  }
  void* CreateHandle(const Load& load);

  const std::uint32_t capacity_;
  std::uint32_t borrowed_ = 0;
  bool draining_ = false;
  // The handles not on loan, owned here. A new one is made only when this is empty, so idle and
  // lent handles together stay within capacity_.
  std::deque<Http::Curl::EasyPtr> idle_;
  std::condition_variable waiters_;
  mutable std::mutex mutex_;
};

// Outside a drain a freed place serves one waiter. During a drain no waiter can pass, so waking is
// put off to the last loan: with 3 out, the returns leave 2 (none), 1 (none) and 0, which clears
// the flag and wakes all, as the whole capacity is free again.
WakeUp CURLEasyHandlePool::Impl::ChooseWakeUp(bool& drainEnded) {
  drainEnded = false;
  if (!draining_) return WakeUp::kOne;
  if (borrowed_ != 0) return WakeUp::kNone;
  draining_ = false;
  drainEnded = true;
  return WakeUp::kAll;
}

void* CURLEasyHandlePool::Impl::Borrow() {
  std::unique_lock<std::mutex> hold(mutex_);
  waiters_.wait(hold, [this] { return borrowed_ < capacity_ && !draining_; });
  ++borrowed_;
  const Load load = Snapshot();
  if (idle_.empty()) {
    // The place is already counted, so others may borrow and return while libcurl makes the
    // handle, and the limit still holds.
    hold.unlock();
    return CreateHandle(load);
  }
  // The release comes before pop_back, which would otherwise clean up the handle being lent.
  void* handle = idle_.back().release();
  idle_.pop_back();
  OskLog(kLogDebug, "CURLEasyHandlePool: cURL handle ", handle, " is borrowed from the pool ",
         LoadText(load));
  if (load.borrowed == load.capacity) {
    OskLog(kLogWarning, "CURLEasyHandlePool: pool capacity exhausted ", LoadText(load));
  }
  return handle;
}

void* CURLEasyHandlePool::Impl::CreateHandle(const Load& load) {
  Http::Curl::EnsureCurlInitialized();
  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    WakeUp wake;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Takes back the loan counted in Borrow; without this each failure would shrink the pool for
      // good. It may be the last loan a drain waits for, hence ChooseWakeUp.
      --borrowed_;
      bool drainEnded = false;
      wake = ChooseWakeUp(drainEnded);
    }
    Wake(wake);
    throw Curl::Exception(CURLE_FAILED_INIT,
                          "CURLEasyHandlePool: failed to allocate new cURL handle");
  }
  OskLog(kLogDebug, "CURLEasyHandlePool: new cURL handle ", handle,
         " is created and borrowed from the pool ", LoadText(load));
  if (load.borrowed == load.capacity) {
    OskLog(kLogWarning, "CURLEasyHandlePool: pool capacity exhausted ", LoadText(load));
  }
  curl_easy_reset(handle);
  return handle;
}

void CURLEasyHandlePool::Impl::Return(void* handle) {
  // Clears the last request's options before another borrower can get the handle; libcurl keeps
  // its open connections through a reset, so they can be reused.
  curl_easy_reset(handle);
  WakeUp wake;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    try {
      idle_.emplace_back(handle);
    } catch (...) {
      curl_easy_cleanup(handle);  // out of memory: the next borrower makes a new one
    }
    --borrowed_;
    bool drainEnded = false;
    wake = ChooseWakeUp(drainEnded);
    OskLog(kLogDebug, "CURLEasyHandlePool: cURL handle ", handle, " is returned to the pool",
           WakeUpText(wake), " ", LoadText(Snapshot()));
    if (drainEnded) OskLog(kLogInfo, "CURLEasyHandlePool: draining is completed");
  }
  Wake(wake);
}

void CURLEasyHandlePool::Impl::RequestDraining() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!draining_ && borrowed_ > 0) {
    OskLog(kLogInfo, "CURLEasyHandlePool: draining is requested ", LoadText(Snapshot()));
  }
  // Only the end of a loan clears the flag, so a drain begun with none out would block later
  // borrowers for good.
  draining_ = borrowed_ > 0;
}

CURLEasyHandlePool::CURLEasyHandlePool(std::uint32_t capacity) {
  // With 0 the condition in Borrow could never hold, and the first borrower would wait forever.
  if (capacity == 0) {
    throw std::invalid_argument("CURLEasyHandlePool: pool capacity must be greater than zero");
  }
  impl_ = std::make_shared<Impl>(capacity);
  OskLog(kLogInfo, "CURLEasyHandlePool: pool is created with capacity of ", capacity, " handles");
}

BorrowedHandle CURLEasyHandlePool::Borrow() { return BorrowedHandle(impl_->Borrow(), impl_); }

void CURLEasyHandlePool::RequestDraining() { impl_->RequestDraining(); }

bool CURLEasyHandlePool::IsDraining() const { return impl_->IsDraining(); }

BorrowedHandle::BorrowedHandle(void* handle, std::weak_ptr<CURLEasyHandlePool::Impl> origin)
    : handle_(handle), origin_(std::move(origin)) {}

BorrowedHandle::BorrowedHandle(BorrowedHandle&& other) noexcept
    : handle_(other.handle_), origin_(std::move(other.origin_)) {
  other.handle_ = nullptr;
}

BorrowedHandle::~BorrowedHandle() {
  if (handle_ == nullptr) return;
  // The locked pointer keeps the pool alive until Return is done, even if its owner goes
  // meanwhile.
  if (const std::shared_ptr<CURLEasyHandlePool::Impl> pool = origin_.lock()) {
    pool->Return(handle_);
    return;
  }
  try {
    OskLog(kLogWarning, "BorrowedHandle: origin pool has already been destroyed; cURL handle ",
           handle_, " will be cleaned up");
  } catch (...) {
    // A line that cannot be written leaves the handle to be cleaned up all the same.
  }
  curl_easy_cleanup(handle_);
}

}  // namespace Osk
