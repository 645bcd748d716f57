#include "agentcore/retry/retry_loop.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>

#include "agentcore/error/error_codes.h"
#include "agentcore/error/error_record.h"
#include "agentcore/error/osk_log.h"
#include "core/linux/safe_close.h"
#include "core/linux/stop_signals.h"

namespace Osk {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptor an abort makes readable; a wait cannot begin without one.
int MakeWakeFd() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    throw OskErrorException(
        Code::kInternalError,
        std::string("cannot wait before a retry: eventfd: ") + std::strerror(errno));
  }
  return fd;
}

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool IsRetryable(const OskErrorException& e) {
  if (e.Code() == Code::kConnectionError || e.Code() == Code::kUnsupportedProtocol) return true;
  return e.HttpStatus() != 0 && IsRetryableStatus(e);
}

// Whether the policy's callback asks for another attempt after this failure.
bool CallbackAsksForRetry(const OskErrorException& e, const RetryPolicy& policy,
                          Clock::time_point start) {
  const OwnedError record = ErrorFromException(e);
  const auto elapsed = static_cast<std::uint32_t>(MsSince(start));
  return policy.callback(record.get(), elapsed, policy.context) != 0;
}

// Returns when the failure is to be tried again; throws what the call is to end with (the
// failure itself, rethrown as it was, unless it became the budget's code 3). Called while
// the failure is being handled.
void ThrowUnlessRetried(const OskErrorException& e, const RetryPolicy& policy, bool budgetLeft,
                        Clock::time_point start, std::uint32_t retries) {
  if (IsRetryable(e)) {
    if (budgetLeft) return;
    if (e.Code() != Code::kConnectionError) throw;
    throw OskErrorException(Code::kConnectionError, "operation failed after " +
                                                        std::to_string(MsSince(start)) + " ms, " +
                                                        std::to_string(retries) + " retries\n");
  }
  if (!budgetLeft || !policy.callback || !CallbackAsksForRetry(e, policy, start)) throw;
}

}  // namespace

RetryWait::RetryWait(RetryWaitSet& set, std::int64_t budgetMs)
    : set_(set), remainingBudgetMs_(budgetMs) {
  set_.Add(*this);
}

RetryWait::~RetryWait() {
  set_.Remove(*this);
  if (wakeFd_ >= 0) SafeClose(wakeFd_);
}

bool RetryWait::WaitBeforeRetry(std::int64_t proposedMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (aborted_ || Common::PendingStopSignal() != 0) return true;
  if (proposedMs >= currentDelayMs_) currentDelayMs_ = proposedMs;
  const std::int64_t wait = std::min(currentDelayMs_, remainingBudgetMs_);
  if (wait <= 0) return false;
  remainingBudgetMs_ -= wait;
  // A server's long Retry-After must not overflow the doubling.
  currentDelayMs_ = currentDelayMs_ > maximumDelayMs_ / 2 ? maximumDelayMs_ : 2 * currentDelayMs_;
  if (wakeFd_ < 0) wakeFd_ = MakeWakeFd();
  const int wake = wakeFd_;
  hold.unlock();
  // On the steady clock: a change of the system time neither ends a wait early nor
  // stretches it. An abort while the lock is free makes the descriptor readable.
  Common::WaitForStopSignalOr(wake, static_cast<unsigned>(std::min<std::int64_t>(
                                        wait, std::numeric_limits<unsigned>::max())));
  hold.lock();
  return aborted_ || Common::PendingStopSignal() != 0;
}

void RetryWait::Abort() {
  std::lock_guard<std::mutex> hold(mutex_);
  aborted_ = true;
  if (wakeFd_ >= 0) eventfd_write(wakeFd_, 1);
}

std::int64_t RetryWait::RemainingBudgetMs() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return remainingBudgetMs_;
}

std::int64_t RetryWait::CurrentDelayMs() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return currentDelayMs_;
}

void RetryWaitSet::Add(RetryWait& wait) {
  std::lock_guard<std::mutex> hold(mutex_);
  waits_.insert(&wait);
}

void RetryWaitSet::Remove(RetryWait& wait) {
  std::lock_guard<std::mutex> hold(mutex_);
  waits_.erase(&wait);
}

void RetryWaitSet::AbortAll() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (RetryWait* wait : waits_) wait->Abort();
}

bool IsRetryableStatus(const OskErrorException& exception) {
  const std::int32_t status = exception.HttpStatus();
  if (status == 0 || status == 501 || status == 505) return false;
  if (status >= 500 && status <= 599) return exception.Domain() == "AGENT_CORE";
  return status == 429;
}

void RunWithRetries(const std::function<void()>& action, const RetryPolicy& policy,
                    RetryWaitSet& waits) {
  RetryWait wait(waits,
                 static_cast<std::int64_t>(std::min<std::uint64_t>(policy.timeLimitMs, INT64_MAX)));
  const Clock::time_point start = Clock::now();
  for (std::uint32_t retries = 0;; ++retries) {
    const Clock::time_point attempt = Clock::now();
    try {
      action();
      return;
    } catch (const OskErrorException& e) {
      ThrowUnlessRetried(e, policy, wait.RemainingBudgetMs() > 0, start, retries);
      // The server asks for a wait the caller's budget does not hold: waiting the rest of
      // the budget only to be turned away again would end the same way, later.
      if (e.RetryAfterMs() > wait.RemainingBudgetMs()) {
        OskLog(kLogWarning, "not retrying: the server asks to wait ", e.RetryAfterMs(),
               " ms, beyond the remaining ", wait.RemainingBudgetMs(), " ms");
        ThrowUnlessRetried(e, policy, false, start, retries);
      }
      const std::int64_t proposed = e.RetryAfterMs() > 0 ? e.RetryAfterMs() : MsSince(attempt);
      if (wait.WaitBeforeRetry(proposed)) {
        throw OskErrorException(Code::kAborted, Common::PendingStopSignal() != 0
                                                    ? "the request is aborted by a stop signal"
                                                    : "the request is aborted by client");
      }
      OskLog(kLogWarning, "retrying operation after ", MsSince(start), " ms, attempt ", retries + 1,
             ", reason ", e.what());
    }
  }
}

}  // namespace Osk
