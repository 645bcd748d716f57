// The front's decisions that need no service: whether a failed attempt is retried, the
// growing buffer of the text getters, and the default request time-out from its setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agentcore/error/error_record.h"
#include "agentcore/front/osk_front.h"
#include "support/thrown.h"

namespace {

using OstrelClient::OskClient;

struct RetryCase {
  const char* label;
  Common::Retry policy;
  std::int32_t status;
  std::uint32_t elapsedMs;
  bool retry;
  const char* resolution;
};

const auto kYes = [](const Common::Error&) { return true; };
const auto kNo = [](const Common::Error&) { return false; };

TEST(FrontRetry, TheFirstRuleThatAppliesDecides) {
  const Common::Retry on{true, 30, 30, {}, {}};
  const RetryCase cases[] = {
      {"disabled even for 525", {false, 30, 30, kYes, {}}, 525, 0, false, "disabled"},
      {"at the budget still on its merits", on, 520, 900000, true, "retry cloudfare"},
      {"past the budget", on, 520, 900001, false, "outdated"},
      {"canceled", {true, 30, 30, kYes, [] { return true; }}, 520, 0, false, "canceled"},
      {"not canceled", {true, 30, 30, {}, [] { return false; }}, 530, 0, true, "retry cloudfare"},
      {"520 without asking", {true, 30, 30, kNo, {}}, 520, 0, true, "retry cloudfare"},
      {"530 without asking", {true, 30, 30, kNo, {}}, 530, 0, true, "retry cloudfare"},
      {"519 asks", {true, 30, 30, kYes, {}}, 519, 0, true, "retry"},
      {"531 asks", {true, 30, 30, kNo, {}}, 531, 0, false, "fatal"},
      {"no predicate", on, 500, 0, false, "fatal"},
      {"no status, no predicate", on, 0, 0, false, "fatal"},
      // 32-bit product: 100000 x 50000 x 1000 wraps to 3461882265.
      {"budget in 32 bits", {true, 100000, 50000, kYes, {}}, 500, 3461882266u, false, "outdated"},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Osk::OwnedError error(osk_error_new_with_message(15, "failed"));
    error->http_status = c.status;
    const OskClient::RetryDecision decision = OskClient::Retry(error.get(), c.elapsedMs, c.policy);
    EXPECT_EQ(decision.retry, c.retry);
    EXPECT_STREQ(decision.resolution, c.resolution);
    // The callback answers the same decision from the policy it was registered with.
    Common::Retry registered = c.policy;
    EXPECT_EQ(OskClient::RetryCallback(error.get(), c.elapsedMs, &registered), c.retry ? 1 : 0);
  }
}

TEST(FrontRetry, ThePredicateSeesTheConvertedError) {
  Common::Error seen;
  const Common::Retry policy{true,
                             5,
                             2,
                             [&](const Common::Error& e) {
                               seen = e;
                               return true;
                             },
                             {}};
  const Osk::OwnedError error(osk_error_new_with_message(16, "conflict"));
  error->http_status = 409;
  EXPECT_TRUE(OskClient::Retry(error.get(), 10, policy).retry);
  EXPECT_EQ(seen.FindNumber("HttpStatus"), 409);
  EXPECT_STREQ(seen.Function(), "Retry");
}

TEST(FrontRetry, TheStaticCallbacksAnswerAsTheirNamesSay) {
  const Osk::OwnedError error(osk_error_new(3));
  EXPECT_EQ(OskClient::Reconnect(error.get(), 10, nullptr), 1);
  EXPECT_EQ(OskClient::Disconnect(error.get(), 10, nullptr), 0);
  EXPECT_EQ(OskClient::Cancel(nullptr, 10, nullptr), 0);
}

// A getter with a text of `g_length` bytes that copies it out as the library does.
std::size_t g_length = 0;
int g_calls = 0;
std::size_t g_sizes[4] = {};

osk_error_t* TextGetter(osk_client_t*, char* buffer, std::size_t size, std::size_t* needed) {
  if (g_calls < 4) g_sizes[g_calls] = size;
  ++g_calls;
  *needed = g_length + 1;
  if (size < g_length + 1) return osk_error_new(11);
  std::memset(buffer, 'x', g_length);
  buffer[g_length] = '\0';
  return nullptr;
}

// Says the buffer is too small without asking for more.
osk_error_t* StuckGetter(osk_client_t*, char*, std::size_t size, std::size_t* needed) {
  ++g_calls;
  *needed = size;
  return osk_error_new(11);
}

osk_error_t* FailingGetter(osk_client_t*, char*, std::size_t, std::size_t* needed) {
  *needed = 0;
  return osk_error_new_with_message(6, "no client");
}

TEST(FrontTextGetter, ALongAnswerTakesExactlyOneMoreCall) {
  struct Case {
    std::size_t length;
    int calls;
  };
  for (const Case c : {Case{5000, 2}, Case{4095, 1}, Case{4096, 2}, Case{0, 1}}) {
    SCOPED_TRACE(c.length);
    g_length = c.length;
    g_calls = 0;
    const std::string text =
        OstrelClient::CallStringGetter(nullptr, &TextGetter, 4096, MV_ERROR_SITE("GetId"));
    EXPECT_EQ(text, std::string(c.length, 'x'));
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(g_sizes[0], 4096u);
    if (c.calls == 2) {
      EXPECT_EQ(g_sizes[1], c.length + 1);
    }
  }
}

TEST(FrontTextGetter, OtherFailuresAndASizeThatDoesNotGrowAreThrown) {
  const Common::Error failed = test_support::Thrown([] {
    OstrelClient::CallStringGetter(nullptr, &FailingGetter, 4096, MV_ERROR_SITE("GetId"));
  });
  EXPECT_EQ(failed.FindNumber("code"), 6);
  EXPECT_STREQ(failed.Function(), "GetId");
  g_calls = 0;
  const Common::Error stuck = test_support::Thrown(
      [] { OstrelClient::CallStringGetter(nullptr, &StuckGetter, 16, MV_ERROR_SITE("GetId")); });
  EXPECT_EQ(stuck.FindNumber("code"), 11);
  EXPECT_EQ(g_calls, 1);
}

TEST(FrontTimeout, TheSettingGivesSecondsAndAnythingElseSixty) {
  struct Case {
    const char* label;
    bool readFails;
    const char16_t* text;
    std::uint32_t seconds;
  };
  const Case cases[] = {
      {"unreadable", true, u"5", 60},
      {"number", false, u"5", 5},
      {"blanks and text after", false, u" 12s", 12},
      {"zero: none", false, u"0", 0},
      {"no number", false, u"abc", 60},
      {"empty", false, u"", 60},
      {"negative", false, u"-5", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Common::Error error =
        c.readFails ? Common::Error(0xBE0081, MV_ERROR_SITE("Get")) : Common::Error();
    EXPECT_EQ(OstrelClient::DefaultHttpTimeoutSeconds(error, c.text), c.seconds);
  }
}

}  // namespace
