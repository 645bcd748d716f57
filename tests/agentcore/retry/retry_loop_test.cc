#include "agentcore/retry/retry_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "agentcore/error/error_codes.h"
#include "support/osk_log_capture.h"
#include "support/stop_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// An answer of the service with the status and, when given, its error JSON.
Osk::OskErrorException Answer(int status, const std::string& domain = "",
                              const std::string& code = "", std::int64_t retryAfterMs = 0) {
  Osk::OskResponse response;
  response.status = status;
  response.retryAfterMs = retryAfterMs;
  if (!domain.empty()) {
    response.headerLines = {"HTTP/1.1 x", "Content-Type: application/json"};
    response.body = R"({"domain":")" + domain + R"(","code":")" + code + R"("})";
  }
  return Osk::OskErrorException(response);
}

struct Asked {
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> lastCode{0};
  bool answer = true;
};

Osk::RetryPolicy Policy(std::uint64_t limitMs, Asked* asked) {
  Osk::RetryPolicy policy;
  policy.timeLimitMs = limitMs;
  policy.context = asked;
  if (asked != nullptr) {
    policy.callback = [](const osk_error_t* error, std::uint32_t, void* context) -> osk_bool_t {
      auto* a = static_cast<Asked*>(context);
      ++a->calls;
      a->lastCode = error->code;
      return a->answer ? 1 : 0;
    };
  }
  return policy;
}

TEST(RunWithRetries, WhichFailuresAreRetriedAskedOrRaised) {
  enum Outcome { kRetried, kAsked };
  struct Case {
    const char* name;
    Osk::OskErrorException failure;
    Outcome outcome;
    std::uint32_t recordCode;  // what the callback sees
  };
  const std::vector<Case> cases = {
      {"connection", Osk::OskErrorException(3, "down"), kRetried, 0},
      {"protocol", Osk::OskErrorException(13, "h09"), kRetried, 0},
      {"429", Answer(429, "ELSEWHERE", "BUSY"), kRetried, 0},
      {"429 plain", Answer(429), kRetried, 0},
      {"503 of the service", Answer(503, "AGENT_CORE", "X"), kRetried, 0},
      {"500 of the service", Answer(500, "AGENT_CORE", "X"), kRetried, 0},
      {"503 relayed", Answer(503, "CLOUD", "X"), kAsked, 15},
      {"503 plain", Answer(503), kAsked, 15},
      {"501 of the service", Answer(501, "AGENT_CORE", "X"), kAsked, 15},
      {"505 of the service", Answer(505, "AGENT_CORE", "X"), kAsked, 15},
      {"404", Answer(404), kAsked, 16},
      {"not registered", Answer(400, "AGENT_CORE", "AGENT_NOT_REGISTERED"), kAsked, 14},
      {"aborted", Osk::OskErrorException(12, "stop"), kAsked, 12},
      {"credentials", Osk::OskErrorException(5, ""), kAsked, 5},
  };
  // Each case waits 500 ms once: they run side by side.
  std::vector<Asked> asked(cases.size());
  std::vector<int> attempts(cases.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    threads.emplace_back([&, i] {
      Osk::RetryWaitSet waits;
      Osk::RunWithRetries(
          [&] {
            if (++attempts[i] == 1) throw cases[i].failure;
          },
          Policy(10000, &asked[i]), waits);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(attempts[i], 2);
    EXPECT_EQ(asked[i].calls, cases[i].outcome == kAsked ? 1 : 0);
    if (cases[i].outcome == kAsked) {
      EXPECT_EQ(asked[i].lastCode, cases[i].recordCode);
    }
  }
}

TEST(RunWithRetries, NotRetryableWithoutACallbackOrAnsweredNoIsRaisedAtOnce) {
  Osk::RetryWaitSet waits;
  Asked no;
  no.answer = false;
  for (Asked* asked : {static_cast<Asked*>(nullptr), &no}) {
    int attempts = 0;
    const auto start = Clock::now();
    try {
      Osk::RunWithRetries([&] { ++attempts, throw Answer(404); }, Policy(10000, asked), waits);
      ADD_FAILURE() << "returned";
    } catch (const Osk::OskErrorException& e) {
      EXPECT_EQ(e.HttpStatus(), 404);
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(no.calls, 1);
}

TEST(RunWithRetries, ABudgetOf2000MsGivesThreeRetriesThenCode3) {
  test_support::OskLogCapture log(1);
  Osk::RetryWaitSet waits;
  std::vector<Clock::time_point> attempts;
  try {
    Osk::RunWithRetries(
        [&] {
          attempts.push_back(Clock::now());
          throw Osk::OskErrorException(3, "refused");
        },
        Policy(2000, nullptr), waits);
    FAIL() << "returned";
  } catch (const Osk::OskErrorException& e) {
    EXPECT_EQ(e.Code(), 3u);
    std::smatch match;
    const std::string message = e.Message();
    ASSERT_TRUE(std::regex_match(message, match,
                                 std::regex("operation failed after (\\d+) ms, 3 retries\n")))
        << message;
    EXPECT_NEAR(std::atoi(match[1].str().c_str()), 2000, 300);
  }
  ASSERT_EQ(attempts.size(), 4u);
  const int expected[] = {500, 1000, 500};
  for (int i = 0; i < 3; ++i) {
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(attempts[i + 1] - attempts[i]);
    EXPECT_NEAR(gap.count(), expected[i], 250) << "wait " << i + 1;
  }
  EXPECT_THAT(log.Lines(),
              ElementsAre(StartsWith("level=warn; message=retrying operation after "),
                          StartsWith("level=warn; message=retrying operation after "),
                          StartsWith("level=warn; message=retrying operation after ")));
  EXPECT_THAT(log.Lines()[2], testing::HasSubstr(" ms, attempt 3, reason \n\tError Code: 3"));
}

TEST(RunWithRetries, ATimeLimitOf0MakesOneAttempt) {
  Osk::RetryWaitSet waits;
  Asked asked;
  const Osk::OskErrorException failures[] = {Answer(503, "AGENT_CORE", "X"), Answer(404)};
  for (const Osk::OskErrorException& failure : failures) {
    int attempts = 0;
    try {
      Osk::RunWithRetries([&] { ++attempts, throw failure; }, Policy(0, &asked), waits);
      ADD_FAILURE() << "returned";
    } catch (const Osk::OskErrorException& e) {
      EXPECT_EQ(e.HttpStatus(), failure.HttpStatus());
    }
    EXPECT_EQ(attempts, 1);
  }
  try {
    Osk::RunWithRetries([] { throw Osk::OskErrorException(3, "down"); }, Policy(0, &asked), waits);
    ADD_FAILURE() << "returned";
  } catch (const Osk::OskErrorException& e) {
    EXPECT_THAT(e.Message(),
                testing::MatchesRegex("operation failed after [0-9]+ ms, 0 retries\n"));
  }
  EXPECT_EQ(asked.calls, 0);
}

TEST(RunWithRetries, AFailureLeftToTheCallerIsTheOneRaised) {
  Osk::RetryWaitSet waits;
  try {
    Osk::RunWithRetries([] { throw Osk::NotImplementedException("Ping"); }, Policy(0, nullptr),
                        waits);
    FAIL() << "returned";
  } catch (const Osk::NotImplementedException& e) {
    EXPECT_STREQ(e.what(), "\n\tError Code: 8\n\tDescription: Ping not implemented.");
  }
}

TEST(RunWithRetries, OtherExceptionsPassAtOnce) {
  Osk::RetryWaitSet waits;
  int attempts = 0;
  EXPECT_THROW(Osk::RunWithRetries([&] { ++attempts, throw std::runtime_error("x"); },
                                   Policy(10000, nullptr), waits),
               std::runtime_error);
  EXPECT_EQ(attempts, 1);
}

TEST(RunWithRetries, AbortAllEndsAWaitAndSparesLaterCalls) {
  Osk::RetryWaitSet waits;
  std::atomic<int> attempts{0};
  std::uint32_t code = 0;
  std::string message;
  std::thread running([&] {
    try {
      Osk::RunWithRetries([&] { ++attempts, throw Answer(503, "AGENT_CORE", "X", 60000); },
                          Policy(120000, nullptr), waits);
    } catch (const Osk::OskErrorException& e) {
      code = e.Code();
      message = e.Message();
    }
  });
  while (attempts == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = Clock::now();
  waits.AbortAll();
  running.join();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(code, 12u);
  EXPECT_EQ(message, "the request is aborted by client");
  EXPECT_EQ(attempts, 1);
  int later = 0;
  Osk::RunWithRetries([&] { ++later; }, Policy(1000, nullptr), waits);
  EXPECT_EQ(later, 1);
}

TEST(RetryWait, ARetryAfterRaisesTheDelayAndTheNextOneDoubles) {
  Osk::RetryWaitSet waits;
  Osk::RetryWait wait(waits, 60000);
  EXPECT_EQ(wait.CurrentDelayMs(), 500);
  std::atomic<bool> aborted{false};
  std::thread waiting([&] { aborted = wait.WaitBeforeRetry(5000); });
  while (wait.RemainingBudgetMs() == 60000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(wait.RemainingBudgetMs(), 55000) << "a wait of 5000 ms";
  EXPECT_EQ(wait.CurrentDelayMs(), 10000) << "the next one doubles";
  waits.AbortAll();
  waiting.join();
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(wait.WaitBeforeRetry(0)) << "aborted for good";
}

TEST(RetryWait, AWaitIsCutToTheBudgetAndNoneIsLeftAfterIt) {
  Osk::RetryWaitSet waits;
  Osk::RetryWait wait(waits, 100);
  const auto start = Clock::now();
  EXPECT_FALSE(wait.WaitBeforeRetry(0));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(wait.RemainingBudgetMs(), 0);
  EXPECT_FALSE(wait.WaitBeforeRetry(0));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300));
}

// A server that asks for a wait longer than the caller's budget (up to the longest one
// milliseconds can count) is not waited for: the failure ends the call at once, as it is,
// and the callback is not asked.
TEST(RunWithRetries, ARetryAfterBeyondTheBudgetEndsTheRetries) {
  for (const std::int64_t retryAfterMs :
       {std::int64_t{3000}, std::numeric_limits<std::int64_t>::max() / 1000 * 1000}) {
    for (const bool ownStatus : {true, false}) {
      Osk::RetryWaitSet waits;
      Asked asked;
      int attempts = 0;
      const Osk::OskErrorException busy = ownStatus
                                              ? Answer(503, "AGENT_CORE", "BUSY", retryAfterMs)
                                              : Answer(429, "", "", retryAfterMs);
      const auto start = Clock::now();
      try {
        Osk::RunWithRetries(
            [&] {
              ++attempts;
              throw busy;
            },
            Policy(2000, &asked), waits);
        ADD_FAILURE() << "nothing thrown";
      } catch (const Osk::OskErrorException& e) {
        EXPECT_EQ(e.HttpStatus(), busy.HttpStatus());
        EXPECT_EQ(e.RetryAfterMs(), retryAfterMs);
      }
      EXPECT_EQ(attempts, 1) << retryAfterMs;
      EXPECT_EQ(asked.calls, 0);
      EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400)) << "no wait at all";
    }
  }
  // Within the budget the server's wait is kept.
  Osk::RetryWaitSet waits;
  int attempts = 0;
  const auto start = Clock::now();
  Osk::RunWithRetries(
      [&] {
        if (++attempts == 1) throw Answer(429, "", "", 600);
      },
      Policy(2000, nullptr), waits);
  EXPECT_EQ(attempts, 2);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
}

// A run asked to stop does not wait out the budget for a service that is not there: a stop
// signal that comes during a wait ends it at once, and one that is pending ends every later
// call's first wait before it begins, on the run's thread and on any other.
TEST(RunWithRetries, AStopSignalEndsTheWaitAtOnce) {
  test_support::StopRun run;
  Osk::RetryWaitSet waits;
  struct Outcome {
    int attempts = 0;
    std::uint32_t code = 0;
    std::string message;
    Clock::duration took{};
  };
  const auto callWithoutService = [&waits] {
    Outcome outcome;
    const auto start = Clock::now();
    try {
      Osk::RunWithRetries(
          [&] {
            ++outcome.attempts;
            throw Osk::OskErrorException(Osk::Code::kConnectionError, "no service");
          },
          Policy(60000, nullptr), waits);
    } catch (const Osk::OskErrorException& e) {
      outcome.code = e.Code();
      outcome.message = e.Message();
    }
    outcome.took = Clock::now() - start;
    return outcome;
  };
  run.SignalAfter(SIGTERM, std::chrono::milliseconds(700));
  const Outcome during = callWithoutService();
  EXPECT_LT(run.SinceSignal(), std::chrono::milliseconds(500)) << "not the budget of 60 s";
  EXPECT_EQ(during.code, 12u);
  EXPECT_EQ(during.message, "the request is aborted by a stop signal");
  EXPECT_EQ(during.attempts, 2) << "one wait of 500 ms, then the signal in the next";
  Outcome pending;
  std::thread other([&] { pending = callWithoutService(); });
  other.join();
  EXPECT_LT(pending.took, std::chrono::milliseconds(400));
  EXPECT_EQ(pending.code, 12u);
  EXPECT_EQ(pending.attempts, 1);
}

}  // namespace
