// The local connection against the fake agent-core service, on its socket and on loopback.
#include "agentcore/curl/osk_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agentcore/error/osk_exception.h"
#include "support/agent_home.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_log_capture.h"
#include "support/osk_settings.h"
#include "support/scoped_env.h"
#include "support/stop_run.h"
#include "support/temp_dir.h"

namespace {

using test_support::FakeAnswer;
using test_support::FakeRequestHeader;
using test_support::FakeRoute;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The code and message of what the call throws.
template <typename Call>
std::pair<std::uint32_t, std::string> Failure(Call call) {
  try {
    // Only this exception type is caught; an unrelated one passes through and fails the test. If
    // nothing is thrown, the failure is recorded and the code 0 returned, which matches none of
    // the codes expected here.
    call();
  } catch (const Osk::OskErrorException& e) {
    return {e.Code(), e.Message()};
  }
  ADD_FAILURE() << "nothing thrown";
  return {0, ""};
}

// Fills in only the method, path and body. Tests that need header lines, a time-out or a cancel
// callback add them to the result.
Osk::OskRequest Request(const std::string& method, const std::string& path,
                        const std::string& body = "") {
  Osk::OskRequest request;
  request.method = method;
  request.path = path;
  request.body = body;
  return request;
}

class Connection : public testing::Test {
 protected:
  // Making the connection already asks the service for its location. Routes, environment variables
  // and settings that should affect that first request must therefore be in place before this
  // call, and its failures are thrown from here.
  std::unique_ptr<Osk::OskConnectionImpl> Connect(const std::string& unit = "") {
    return std::make_unique<Osk::OskConnectionImpl>(unit, "", 32);
  }
  // The last request the service received.
  Json::Value Last() const {
    const std::vector<Json::Value> requests = service_.Requests();
    // Gives a JSON null when nothing has been received, so that back() is never called on an empty
    // list.
    return requests.empty() ? Json::Value() : requests.back();
  }

  test_support::ScopedOskSettings settings_;
  test_support::AgentHome home_;
  // Built from the path of home_, so home_ must stay declared above it. It is also torn down
  // before that directory goes.
  test_support::FakeOstrelService service_{home_.path()};
};

TEST_F(Connection, AsksTheSocketForTheLocationThenGoesThere) {
  test_support::OskLogCapture log(2);
  const auto connection = Connect();
  EXPECT_EQ(connection->GetLocation(), service_.Location());
  EXPECT_THAT(log.Lines(), Contains("level=inf; message=ostrel location: " + service_.Location()));
  // The request below carries no token, so the fake is told not to check for one.
  service_.Set("check_tokens", false);
  const Osk::OskResponse response = connection->PerformRequest(Request("GET", "/api/agent/v1/id"));
  EXPECT_EQ(response.status, 200);
  // The target holds the method and the path without the location. The direct client's Perform
  // puts the full URL there instead.
  EXPECT_EQ(response.target, "GET /api/agent/v1/id");
  EXPECT_EQ(response.body, R"({"id": "4f1c2e9a-agent"})");
  EXPECT_THAT(response.headerLines, Contains("Content-Type: application/json"));
  // The header lines keep the status line in front and the blank line that closes the headers at
  // the end, so code that goes through them must expect both.
  EXPECT_EQ(response.headerLines.front(), "HTTP/1.1 200 OK");
  EXPECT_EQ(response.headerLines.back(), "");
  // Only the question for the location uses the socket. The request after it goes over TCP to the
  // address that was answered.
  EXPECT_THAT(service_.Conversation(),
              ElementsAre("GET /api/agent/v1/status socket", "GET /api/agent/v1/id tcp"));
  EXPECT_EQ(FakeRequestHeader(service_.Requests()[0], "Host"), "localhost");
  EXPECT_EQ(FakeRequestHeader(Last(), "User-Agent"), "osk-c/1.0");
}

TEST_F(Connection, UnitNameFallbacks) {
  struct Case {
    const char* own;
    std::optional<std::string> environment;
    const char* global;
    const char* sent;  // "<none>": no X-Unit-Name line
  };
  // The name given to the constructor wins, then the environment variable, then the global
  // setting. A variable that is set but empty counts as not set: the third case falls through to
  // "global". With all three empty the header is left out and not sent blank.
  const Case cases[] = {
      {"own", "from-env", "global", "own"}, {"", "from-env", "global", "from-env"},
      {"", "", "global", "global"},         {"", std::nullopt, "global", "global"},
      {"", std::nullopt, "", "<none>"},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv environment("OSTREL_CONNECT_UNIT_NAME", c.environment);
    Osk::GlobalSettings().unitName = c.global;
    const auto connection = Connect(c.own);
    // The last request here is the one the constructor made, so the header is already on the
    // question for the location.
    EXPECT_EQ(FakeRequestHeader(Last(), "X-Unit-Name"), c.sent) << c.own << c.global;
    EXPECT_EQ(connection->GetUnitName(), std::string(c.sent) == "<none>" ? "" : c.sent);
  }
}

TEST_F(Connection, MethodsAndBodies) {
  const auto connection = Connect();
  service_.Set("check_tokens", false);
  // A body given with GET is dropped without an error, while DELETE and PATCH send theirs.
  connection->PerformRequest(Request("GET", "/a", "not sent"));
  EXPECT_EQ(Last()["body"].asString(), "");
  connection->PerformRequest(Request("DELETE", "/b", "sent"));
  EXPECT_EQ(Last()["method"].asString(), "DELETE");
  EXPECT_EQ(Last()["body"].asString(), "sent");
  connection->PerformRequest(Request("PATCH", "/c", "patched"));
  EXPECT_EQ(Last()["body"].asString(), "patched");
  const Osk::OskResponse head = connection->PerformRequest(Request("HEAD", "/d"));
  EXPECT_EQ(Last()["method"].asString(), "HEAD");
  // A 404 is returned as an ordinary response. PerformRequest doesn't throw for a status, so the
  // caller has to check it.
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.body, "");
  // The three requests below must be refused before anything goes out, which is shown by this
  // count not moving.
  const std::size_t before = service_.Requests().size();
  // Method names are matched with their case, so "get" is an invalid argument and is not turned
  // into GET.
  EXPECT_EQ(Failure([&] { connection->PerformRequest(Request("get", "/e")); }),
            std::make_pair(6u, std::string("Invalid argument is provided")));
  Osk::OskRequest injected = Request("GET", "/f");
  injected.headerLines.push_back("X-Token: a\r\nInjected: yes");
  EXPECT_EQ(Failure([&] { connection->PerformRequest(injected); }).first, 6u);
  // A line break in the path would end the request line and start a header of its own, so it is
  // refused with the same code as one in a header line.
  EXPECT_EQ(Failure([&] { connection->PerformRequest(Request("GET", "/g\r\nX: y")); }).first, 6u);
  EXPECT_EQ(service_.Requests().size(), before) << "nothing sent";
}

TEST_F(Connection, ALocationEndingInASlashMeetsThePathOnce) {
  // The answer is the fake's real location with a slash added, and the path starts with one too.
  // Joined without care the request would go to "//api/agent/v1/id". The route is set before
  // Connect because the constructor reads it.
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/status",
                                {{200, R"({"location":")" + service_.Location() + R"(/"})"}})});
  test_support::OskLogCapture log(3);
  const auto connection = Connect();
  service_.Set("check_tokens", false);
  connection->PerformRequest(Request("GET", "/api/agent/v1/id"));
  EXPECT_EQ(Last()["path"].asString(), "/api/agent/v1/id");
  EXPECT_THAT(log.Lines(), Contains("level=dbg; message=performing GET request to " +
                                    service_.Location() + "/api/agent/v1/id"));
  EXPECT_THAT(log.Lines(), Contains("level=dbg; message=performing GET request to "
                                    "/api/agent/v1/status"))
      << "while the location is empty the line shows the path alone";
}

TEST_F(Connection, AnUnusableStatusDocumentIsCode4) {
  struct Case {
    const char* body;
    const char* line;
  };
  // The three cases are a location of the wrong type, valid JSON that is no object, and JSON that
  // breaks off. The second is reported as a parse failure like the third. In each case the
  // exception carries the body unchanged as its message.
  const Case cases[] = {
      {R"({"location":7})",
       "level=err; message=can't find 'location' field in json '{\"location\":7}'"},
      {R"([1])", "level=err; message=can't parse json '[1]': "},
      {R"({"loc)", "level=err; message=can't parse json '{\"loc': "},
  };
  for (const Case& c : cases) {
    service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/status", {{200, c.body}})});
    test_support::OskLogCapture log;
    // The constructor itself throws, so no half-made connection is left to use.
    EXPECT_EQ(Failure([&] { Connect(); }), std::make_pair(4u, std::string(c.body)));
    ASSERT_FALSE(log.Lines().empty());
    // Only the start is compared, since the parser's own words follow in two of the cases.
    EXPECT_THAT(log.Lines()[0], testing::StartsWith(c.line));
  }
}

TEST_F(Connection, NoServiceOnTheSocketIsCode3) {
  test_support::ScopedEnv home("OSTREL_HOME", std::nullopt);
  // The home moves to a fresh directory where no service listens. The fixture's service still
  // runs, but under the old home.
  test_support::TempDir elsewhere;
  osk_set_home_path(elsewhere.path().c_str());
  test_support::OskLogCapture log;
  const auto [code, message] = Failure([&] { Connect(); });
  EXPECT_EQ(code, 3u);
  EXPECT_THAT(message, HasSubstr("Couldn't connect to server"));
  // The double slash is expected: the failure line puts a slash before the path, which begins with
  // one itself.
  EXPECT_THAT(log.Lines(), ElementsAre("level=err; message=failed to perform request GET "
                                       "//api/agent/v1/status: '" +
                                       message + "'"));
}

TEST_F(Connection, RefreshLocationKeepsTheOldOneWhenItFails) {
  const auto connection = Connect();
  const std::string first = connection->GetLocation();
  // The answers are used up in order: the first refresh gets the new location, the second the 503.
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/status",
                                {{200, R"({"location":"http://127.0.0.1:1"})"}, {503}})});
  test_support::OskLogCapture log(2);
  connection->RefreshLocation();
  EXPECT_EQ(connection->GetLocation(), "http://127.0.0.1:1");
  EXPECT_THAT(log.Lines(),
              Contains("level=inf; message=Refreshed ostrel location: http://127.0.0.1:1"));
  // The failed refresh throws, but the location must stay usable for the requests that follow, so
  // it is replaced only after a good answer.
  EXPECT_THROW(connection->RefreshLocation(), Osk::OskErrorException);
  EXPECT_EQ(connection->GetLocation(), "http://127.0.0.1:1");
  EXPECT_NE(first, "http://127.0.0.1:1");
}

TEST_F(Connection, SocketConnectionsAreKeptOnlyWhenAskedFor) {
  struct Case {
    std::optional<std::string> reuse;
    int connects;  // new socket connections for two more requests like the one before
  };
  // Unset, zero and text that is no number leave reuse off, and each refresh opens its own
  // connection. A number other than zero turns it on, even after a space as in " 2".
  const Case cases[] = {{std::nullopt, 2}, {"0", 2}, {"abc", 2}, {"1", 0}, {" 2", 0}};
  for (const Case& c : cases) {
    test_support::ScopedEnv reuse("OSTREL_REUSE_UNIX_SOCKETS", c.reuse);
    const auto connection = Connect();
    // Without this first refresh a connection opened for the new host name would be counted below,
    // and the cases with reuse would show 1 and not 0.
    connection->RefreshLocation();  // the first to the location's host name
    const std::size_t mark = service_.Server().Records().size();
    for (int i = 0; i < 2; ++i) connection->RefreshLocation();
    const std::vector<Json::Value> records = service_.Server().Records();
    int connects = 0;
    // Counting starts at the mark, so connections from the constructor and the first refresh stay
    // out. Records of other events in between are passed over.
    for (std::size_t i = mark; i < records.size(); ++i) {
      if (records[i]["event"].asString() == "connect") ++connects;
    }
    EXPECT_EQ(connects, c.connects) << c.reuse.value_or("(unset)");
  }
}

TEST_F(Connection, RedirectsAreFollowedOnlyWhenAskedAndATokenStaysWithItsOrigin) {
  test_support::TempDir dir;
  // A second service with its own directory gives the redirect a target of another origin.
  test_support::FakeOstrelService elsewhere(dir.path());
  elsewhere.SetRoutes({FakeRoute("GET", "/moved", {{200, "here"}})});
  const std::string target = elsewhere.Location() + "/moved";
  FakeAnswer moved(302);
  moved.headers = {{"Location", target}};
  service_.SetRoutes({FakeRoute("GET", "/old", {moved})});
  const auto connection = Connect();
  Osk::OskRequest plain = Request("GET", "/old");
  // The redirect comes back as a plain 302 response, and the other service has not been contacted.
  EXPECT_EQ(connection->PerformRequest(plain).status, 302) << "not followed by default";
  EXPECT_TRUE(elsewhere.Requests().empty());
  Osk::OskRequest withToken = plain;
  withToken.headerLines.push_back("Authorization: Bearer secret-token");
  // Being set is what counts for this variable, not its value: even an empty string and "0" turn
  // following on. That differs from the variables for socket reuse and HTTP/0.9, where "0" means
  // off.
  for (const char* value : {"", "0", "1"}) {
    test_support::ScopedEnv follow("OSTREL_FOLLOW_REDIRECT", value);
    EXPECT_EQ(connection->PerformRequest(plain).status, 200) << "followed with '" << value << "'";
    // The same redirect is an error once the request carries a token, because following it would
    // take the token to another origin.
    const auto [code, message] = Failure([&] { connection->PerformRequest(withToken); });
    EXPECT_EQ(code, 4u);
    EXPECT_THAT(message, HasSubstr("Refused to follow a redirect to " + elsewhere.Location()));
  }
  // One request for each of the three values, all from the request without a token. The three with
  // a token were stopped before they reached this service.
  EXPECT_EQ(elsewhere.Requests().size(), 3u);
  for (const Json::Value& request : elsewhere.Requests()) {
    for (const Json::Value& header : request["headers"]) {
      EXPECT_NE(header[0].asString(), "Authorization");
    }
  }
}

TEST_F(Connection, AnHttp09AnswerIsCode13UnlessAllowed) {
  FakeAnswer old(200, R"({"id":"x"})");
  old.action = "http09";
  service_.SetRoutes({FakeRoute("GET", "/old", {old})});
  const auto connection = Connect();
  // An unset variable and "0" both leave the old protocol refused.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), {"0"}}) {
    test_support::ScopedEnv http09("OSTREL_CONNECT_HTTP09", value);
    EXPECT_EQ(Failure([&] { connection->PerformRequest(Request("GET", "/old")); }).first, 13u);
  }
  test_support::ScopedEnv http09("OSTREL_CONNECT_HTTP09", "1");
  const Osk::OskResponse response = connection->PerformRequest(Request("GET", "/old"));
  // An HTTP/0.9 answer has no status line, so the status stays 0 although the body is complete.
  // CheckResponseStatus would refuse such a response.
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, R"({"id":"x"})");
}

TEST_F(Connection, TimeOutsEndAServiceThatNeverAnswers) {
  FakeAnswer silent;
  silent.action = "stall";
  service_.SetRoutes({FakeRoute("GET", "/silent", {silent})});
  const auto connection = Connect();
  Osk::OskRequest request = Request("GET", "/silent");
  // The request's own time-out goes before the global default and is named in the log line.
  request.timeoutMs = 300;
  {
    test_support::OskLogCapture log;
    const auto [code, message] = Failure([&] { connection->PerformRequest(request); });
    EXPECT_EQ(code, 3u);
    EXPECT_THAT(message, HasSubstr("timed out"));
    EXPECT_THAT(log.Lines(), ElementsAre("level=err; message=failed to perform request GET "
                                         "//silent (with timeout 300ms): '" +
                                         message + "'"));
  }
  // 0 means that the request has no time-out of its own, so the global default of 300 ms ends it.
  // The log line then leaves the time-out out.
  request.timeoutMs = 0;
  Osk::GlobalSettings().defaultRequestTimeoutMs = 300;
  test_support::OskLogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure([&] { connection->PerformRequest(request); }).first, 3u);
  // The wide margin over 300 ms keeps a slow machine from failing the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Lines()[0], testing::Not(HasSubstr("with timeout")));
}

TEST_F(Connection, AbortAllStopsTheRunningRequestsAndLetsTheNextOneRun) {
  FakeAnswer slow(200, "late");
  // The answer would take 20 seconds, so finishing within the 5 seconds checked below proves that
  // the requests were cut off and didn't simply end.
  slow.delayMs = 20000;
  service_.SetRoutes({FakeRoute("GET", "/slow", {slow})});
  const auto connection = Connect();
  service_.Set("check_tokens", false);
  std::atomic<int> aborted{0};
  std::vector<std::thread> running;
  for (int i = 0; i < 2; ++i) {
    running.emplace_back([&] {
      if (Failure([&] { connection->PerformRequest(Request("GET", "/slow")); }).first == 12u) {
        ++aborted;
      }
    });
  }
  // AbortAll can only stop what is running, so the test waits until the service has both requests.
  while (service_.RequestsTo("GET", "/slow").size() < 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto start = std::chrono::steady_clock::now();
  connection->AbortAll();
  std::atomic<int> third{0};
  // Starts right after the abort, perhaps while the other two are still winding down. It must not
  // be caught by an abort that came before it.
  std::thread later(
      [&] { third = connection->PerformRequest(Request("GET", "/api/agent/v1/id")).status; });
  for (std::thread& thread : running) thread.join();
  later.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(aborted, 2);
  EXPECT_EQ(third, 200);
}

TEST_F(Connection, ACancelCallbackThatSetsItsFlagAbortsTheTransfer) {
  FakeAnswer slow(200, "late");
  slow.delayMs = 20000;
  service_.SetRoutes({FakeRoute("GET", "/slow", {slow})});
  const auto connection = Connect();
  int calls = 0;
  Osk::OskRequest request = Request("GET", "/slow");
  request.cancelContext = &calls;
  // The callback captures nothing and keeps its count behind the context pointer. The first call
  // makes it 1 and leaves the flag false, so the transfer goes on; the second makes it 2 and sets
  // the flag.
  request.cancelCallback = [](std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                              osk_bool_t* cancel,
                              void* context) { *cancel = ++*static_cast<int*>(context) >= 2; };
  EXPECT_EQ(Failure([&] { connection->PerformRequest(request); }).first, 12u);
  // Once the flag is set the callback is not called again.
  EXPECT_EQ(calls, 2);
}

TEST_F(Connection, AnAnswerWithoutEndIsCutAtTheLimit) {
  FakeAnswer endless;
  endless.action = "endless";
  service_.SetRoutes({FakeRoute("GET", "/huge", {endless})});
  const auto connection = Connect();
  const auto [code, message] =
      Failure([&] { connection->PerformRequest(Request("GET", "/huge")); });
  EXPECT_EQ(code, 4u) << "not a failure that passes: nothing retries it";
  // 67108864 is 64 * 1024 * 1024, so the limit is 64 MiB. Without it an endless body would be
  // gathered until memory ran out.
  EXPECT_EQ(message, "the response is larger than the limit of 67108864 bytes");
}

// The connection of a run that a stop signal reaches.
class StoppedConnection : public testing::Test {
 protected:
  // Declared first, so it exists before the service starts and is destroyed after it.
  test_support::StopRun run_;
  test_support::ScopedOskSettings settings_;
  test_support::AgentHome home_;
  test_support::FakeOstrelService service_{home_.path()};
};

// A run asked to stop does not wait out the request's time-out (a minute here) for a
// service that never answers: the request ends as aborted soon after the signal.
TEST_F(StoppedConnection, AStopSignalEndsARequestThatIsNeverAnswered) {
  FakeAnswer silent;
  silent.action = "stall";
  service_.SetRoutes({FakeRoute("GET", "/silent", {silent})});
  service_.Set("check_tokens", false);
  // The question for the location is answered here, before the signal is arranged, so only the
  // silent request can meet it.
  Osk::OskConnectionImpl connection("", "", 32);
  Osk::OskRequest request = Request("GET", "/silent");
  request.timeoutMs = 60000;
  // The signal is sent only after the service has the request, so it arrives in the middle of a
  // transfer and not before it.
  run_.SignalWhen(SIGTERM, [&] { return service_.RequestsTo("GET", "/silent").size() == 1; });
  EXPECT_EQ(Failure([&] { connection.PerformRequest(request); }).first, 12u);
  EXPECT_LT(run_.SinceSignal(), test_support::StopRun::kPromptly);
}

}  // namespace
