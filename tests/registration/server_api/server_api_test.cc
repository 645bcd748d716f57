// The device-authorization client without a network: the deployment's client values, the
// form bodies, the response record and the poll timer of the program.
#include "registration/server_api/server_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "registration/server_api/poll_timer.h"
#include "registration/server_api/server_api_impl.h"

namespace {

TEST(DeviceClientValues, AreTheDeploymentsNamedStrings) {
  EXPECT_EQ(GetOAuthClientId(), "6f2d94c1-3b7e-4a58-9c0d-81e5f7a2b463");
  EXPECT_EQ(GetOAuthScope(), "urn:tolvane:cloud:agent-registration");
}

// Each value is percent-encoded with lower-case hex digits, and a space becomes %20. A literal '+'
// must become %2b, since form decoding would read it as a space; '&' and '=' inside a value would
// otherwise split the field.
TEST(FormBody, EncodesEveryValue) {
  EXPECT_EQ(FormBody({{"device_code", "a+b/c=d&e f"}, {"client_id", "x"}}),
            "device_code=a%2bb%2fc%3dd%26e%20f&client_id=x");
  EXPECT_EQ(FormBody({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}),
            "grant_type=urn%3aietf%3aparams%3aoauth%3agrant-type%3adevice_code");
  const Http::TransportRequest request = FormRequest("a=1");
  EXPECT_EQ(request.path, "");
  EXPECT_EQ(request.headers.at("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(std::string(request.body.begin(), request.body.end()), "a=1");
}

// A status such as 428 is passed on as data and not turned into an error, so the caller can decide
// by the code.
TEST(ServerApiResponse, TakesStatusAndBody) {
  Http::TransportResult result;
  result.status = 428;
  result.body = {'{', '}'};
  const ServerApiResponse response = MakeServerApiResponse(result);
  EXPECT_EQ(response.code, 428);
  EXPECT_EQ(response.body, "{}");
}

TEST(PollTimer, TheProgramsTimerWaitsOnTheEvent) {
  Registration::PollTimer& timer = Registration::PollTimer::Current();
  Common::Event stop(false, false);
  const std::uint64_t before = timer.NowMilliseconds();
  // Nobody sets the event yet, so the wait runs its full 50 ms and returns false.
  EXPECT_FALSE(timer.WaitForStop(stop, 50));
  EXPECT_GE(timer.NowMilliseconds() - before, 50u);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Set();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(timer.WaitForStop(stop, 60000));
  // Joined before the last check; a std::thread destroyed while still joinable ends the process.
  setter.join();
  // Far below the 60 seconds allowed, so the wait was ended by the event and not by its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
