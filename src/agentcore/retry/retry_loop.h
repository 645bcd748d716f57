// The one retry loop of the agent-core clients. A failure that may pass (no connection,
// an unsupported protocol, 429, a 5xx of the service itself) is retried while the policy's
// budget of waiting time lasts; any other failure is retried only when the policy's
// callback asks for it. Waits double from 500 ms up to 3 minutes (an answer's Retry-After
// or a slow attempt lengthens them) and end at once when the wait set is aborted or a stop
// signal (core/linux/stop_signals.h) is pending, on whichever thread the call runs: a run
// asked to stop is not held up by a service that is not there. An answer whose
// Retry-After is longer than the budget left ends the retries at once.
//
//   Osk::RetryWaitSet waits;
//   Osk::RunWithRetries([&] { body = connection.PerformRequestForBody(request); }, policy, waits);
//   waits.AbortAll();   // from another thread: the waiting calls fail with code 12
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "agentcore/error/osk_exception.h"
#include "agentcore/records/osk_records.h"

namespace Osk {

class RetryWaitSet;

// The waiting state of one RunWithRetries call, registered in its set while the call runs.
class RetryWait {
 public:
  RetryWait(RetryWaitSet& set, std::int64_t budgetMs);
  ~RetryWait();
  RetryWait(const RetryWait&) = delete;
  RetryWait& operator=(const RetryWait&) = delete;

  // Waits the proposed delay (at least the current one, at most the remaining budget);
  // true when the wait was aborted or a stop signal is pending, before or during it.
  // Throws OskErrorException code 7 when no descriptor for the wait can be made.
  bool WaitBeforeRetry(std::int64_t proposedMs);
  // Marks the wait aborted for good and wakes it.
  void Abort();

  std::int64_t RemainingBudgetMs() const;
  // The delay the next wait starts from.
  std::int64_t CurrentDelayMs() const;

 private:
  RetryWaitSet& set_;
  mutable std::mutex mutex_;
  int wakeFd_ = -1;  // made by the first wait; readable once aborted
  bool aborted_ = false;
  std::int64_t currentDelayMs_ = 500;
  std::int64_t maximumDelayMs_ = 180000;
  std::int64_t remainingBudgetMs_;
};

// The waits of the retry loops running for one client.
class RetryWaitSet {
 public:
  void Add(RetryWait& wait);
  void Remove(RetryWait& wait);
  // Aborts every wait registered now; later calls start unaborted.
  void AbortAll();

 private:
  std::mutex mutex_;
  std::set<RetryWait*> waits_;
};

// 429, and 500-599 but 501 and 505 when the service itself reports it (domain
// "AGENT_CORE"); never a failure without a status.
bool IsRetryableStatus(const OskErrorException& exception);

// Runs the action until an attempt returns. A failure left to retry once the budget is
// used up is raised: a connection failure as code 3 "operation failed after <ms> ms,
// <n> retries\n", any other as it was. An aborted wait raises code 12 "the request is
// aborted by client", one a stop signal ended code 12 "the request is aborted by a stop
// signal". Exceptions of other types pass at once.
void RunWithRetries(const std::function<void()>& action, const RetryPolicy& policy,
                    RetryWaitSet& waits);

}  // namespace Osk
