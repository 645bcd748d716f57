// The direct cloud client's requests against the fake cloud: the caller's own requests,
// the reachability test, the tokens and their answers, and secrets kept out of texts.
#include <string>
#include <vector>

#include "agentcore/config/stored_settings.h"
#include "agentcore/direct/direct_client_fixture.h"
#include "support/osk_log_capture.h"

namespace DirectClientTest {
namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Sends requests through a registered client and checks both what the fake cloud recorded and what
// the caller gets back. Routes are set after the first registration, so that exchange runs on the
// fake's usual answers and only the call under test meets the special ones. The token cached by
// the registration serves later calls until a 401, a refresh or a token call fetches another from
// /idp/token. The last tests look at the token parser, at secrets in messages and log lines, and
// at the size limit for an answer.
Osk::OskRequest Caller(const std::string& method, const std::string& path) {
  Osk::OskRequest request;
  request.method = method;
  request.path = path;
  return request;
}

// The record keeps headers as a list of name and value pairs, so a name that was sent twice would
// be seen twice.
std::vector<std::string> HeaderNames(const Json::Value& request) {
  std::vector<std::string> names;
  for (const Json::Value& pair : request["headers"]) names.push_back(pair[0].asString());
  return names;
}

TEST_F(DirectClient, HttpRoundtripAddsTheTokenAndAnEmptyExpect) {
  const auto client = Registered();
  cloud_.SetRoutes({FakeRoute("POST", "/api/mine", {{201, "made"}}),
                    FakeRoute("GET", "/api/mine", {{200, "got"}})});
  // The path has no leading slash here, and the client must supply it: the target and the recorded
  // path both read /api/mine.
  Osk::OskRequest post = Caller("POST", "api/mine");
  // 2 << 20 is 2,097,152 bytes.
  post.body.assign(2 << 20, 'b');  // large enough for libcurl to ask "Expect: 100-continue"
  const auto made = client->HttpRoundtrip(post, true);
  EXPECT_EQ(made->status, 201);
  EXPECT_EQ(made->body, "made");
  EXPECT_EQ(made->target, "POST " + cloud_.Location() + "/api/mine");
  const Json::Value sent = Last("POST", "/api/mine");
  // The number is left open because it depends on how many tokens the fake cloud has issued so
  // far.
  EXPECT_THAT(Header(sent, "Authorization"), MatchesRegex("Bearer client-token-[0-9]+"));
  EXPECT_THAT(HeaderNames(sent), Not(Contains("Expect")));
  EXPECT_EQ(sent["body"].asString().size(), post.body.size());

  Osk::OskRequest get = Caller("GET", "/api/mine");
  // An Authorization line of the caller's own takes the place of the client's token, even though
  // the client has one.
  get.headerLines = {"Authorization: Bearer own", "X-Mine: 1"};
  EXPECT_EQ(client->HttpRoundtrip(get, true)->body, "got");
  EXPECT_EQ(Header(Last("GET", "/api/mine"), "Authorization"), "Bearer own");
  EXPECT_EQ(Header(Last("GET", "/api/mine"), "X-Mine"), "1");
}

TEST_F(DirectClient, HttpRoundtripRefreshesOnceAfterA401AndDeliversTheSecond) {
  const auto client = Registered();
  // Registration has already made a grant on this path, so only the increase over this count says
  // anything about the refresh.
  const std::size_t grants = cloud_.RequestsTo("POST", "/idp/token").size();
  // A route gives its answers in turn, and a single answer is repeated. /api/once therefore
  // recovers on the second try, while /api/never refuses each time.
  cloud_.SetRoutes({FakeRoute("GET", "/api/once", {{401}, {200, "now"}}),
                    FakeRoute("GET", "/api/never", {{401, "no"}})});
  EXPECT_EQ(client->HttpRoundtrip(Caller("GET", "/api/once"), true)->body, "now");
  const auto once = cloud_.RequestsTo("GET", "/api/once");
  ASSERT_EQ(once.size(), 2u);
  EXPECT_NE(Header(once[0], "Authorization"), Header(once[1], "Authorization"));
  EXPECT_EQ(cloud_.RequestsTo("POST", "/idp/token").size(), grants + 1);

  // The second 401 is handed back as an ordinary response whatever the flag says. Two calls with
  // two tries each make the four requests counted below.
  for (bool serviceErrors : {true, false}) {
    const auto response = client->HttpRoundtrip(Caller("GET", "/api/never"), serviceErrors);
    EXPECT_EQ(response->status, 401);
    EXPECT_EQ(response->body, "no");
  }
  EXPECT_EQ(cloud_.RequestsTo("GET", "/api/never").size(), 4u) << "one rerun each, no more";
}

TEST_F(DirectClient, HttpRoundtripRaisesOnlyTheServicesOwnErrorsWhenAsked) {
  const auto client = Registered();
  // This body, with its domain and code, is what marks an error as the service's own. It becomes
  // code 15 only when the flag is true; with false, or with a plain 500 such as /other gives, the
  // caller gets the response itself.
  FakeAnswer own(500, R"({"domain":"AGENT_CORE","code":"BROKEN"})");
  own.headers = {{"Content-Type", "application/json"}};
  cloud_.SetRoutes({FakeRoute("GET", "/own", {own}), FakeRoute("GET", "/other", {{500, "x"}})});
  EXPECT_EQ(ThrownBy([&] { client->HttpRoundtrip(Caller("GET", "/own"), true); }).code, 15u);
  EXPECT_EQ(client->HttpRoundtrip(Caller("GET", "/own"), false)->status, 500);
  EXPECT_EQ(client->HttpRoundtrip(Caller("GET", "/other"), true)->status, 500);
}

TEST_F(DirectClient, UpstreamIsOnlineOnlyFor200) {
  const auto client = Registered();
  struct Case {
    int status;
    bool online;
  };
  // Being reachable is not enough: 204 and the redirect 301 also count as offline. The connected
  // flag stays false even when online is true.
  for (const Case& c : {Case{200, true}, Case{204, false}, Case{301, false}, Case{503, false}}) {
    cloud_.SetRoutes({FakeRoute("HEAD", "/.ping", {{c.status}})});
    const Osk::UpstreamStatus status = client->GetUpstreamStatus();
    EXPECT_EQ(status.online, c.online) << c.status;
    EXPECT_FALSE(status.connected);
  }
  // Four calls make four probes, so a result is neither remembered nor retried.
  EXPECT_EQ(cloud_.RequestsTo("HEAD", "/.ping").size(), 4u);
}

TEST_F(DirectClient, UpstreamOfAServerThatCannotBeReachedIsOffline) {
  // Saving the data by hand gives a registered client without any exchange. The failed connection
  // must come back as an offline status and not as an exception.
  Osk::RegistrationData data;
  data.serverAddress = "http://127.0.0.1:1";
  data.agentId = "a1";
  Osk::SaveRegistrationData(data);
  const Osk::UpstreamStatus status = Make()->GetUpstreamStatus();
  EXPECT_FALSE(status.online);
  EXPECT_FALSE(status.connected);
}

TEST_F(DirectClient, TokensComeFromTheIdentityProviderAndAreCached) {
  const auto client = Registered();
  char buffer[256];
  std::size_t needed = 0;
  // A scope brings a new grant although the registration left a token in the cache. It is
  // percent-encoded for the form body: "urn:scope one" becomes urn%3Ascope%20one.
  client->GetAuthToken(buffer, "urn:scope one", sizeof buffer, &needed);
  const Json::Value grant = Last("POST", "/idp/token");
  EXPECT_EQ(grant["body"].asString(),
            "grant_type=client_credentials&client_id=agent-client&client_secret=agent-secret"
            "&scope=urn%3Ascope%20one");
  EXPECT_EQ(Header(grant, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(client->GetCachedAccessToken(), buffer) << "no new grant for a fresh token";
  const std::size_t grants = cloud_.RequestsTo("POST", "/idp/token").size();
  char global[256];
  // The global token is fetched by a grant of its own even though a fresh token is cached, which
  // the differing text and the raised count both show.
  client->GetGlobalAuthToken(global, "", sizeof global, &needed);
  EXPECT_STRNE(global, buffer);
  EXPECT_EQ(cloud_.RequestsTo("POST", "/idp/token").size(), grants + 1);
  // An empty scope is left out of the form, not sent as an empty field.
  EXPECT_EQ(Last("POST", "/idp/token")["form"].isMember("scope"), false);
}

TEST_F(DirectClient, RefreshTokenLogsWhatItHadButNoSecret) {
  const auto client = Registered();
  test_support::OskLogCapture log(3);
  const std::string token = client->RefreshToken();
  EXPECT_THAT(token, StartsWith("client-token-"));
  // A plus sign stands for a value that was present before the refresh. Only the provider's
  // address is written out.
  EXPECT_THAT(log.Text(),
              HasSubstr(" RefreshToken idp=" + cloud_.Location() + " id=+ secret=+ token=+\n"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("agent-secret")));
  EXPECT_THAT(log.Text(), Not(HasSubstr(token)));
}

TEST(ParseTokenResponse, NeedsTypeTokenAndAnIntegerLifetime) {
  struct Case {
    const char* body;
    std::uint32_t code;
    const char* message;  // a part of it
  };
  // The lifetime must be an integer in the JSON: 3600.0 and "3600" are both refused. Where the
  // JSON can be parsed, the message quotes it with the token fields replaced by ***. Where it
  // cannot, there are no fields to mask, so just the length is given: 26 bytes for the broken
  // text. "[]" is valid JSON but not an object.
  const Case cases[] = {
      {R"({"token_type":"bearer","access_token":"t1","expires_in":3600})", 0, ""},
      {R"({"token_type":"bearer","access_token":"t1","expires_in":3600.0})", 4,
       R"(can't find 'expires_in' field in json '{"access_token":"***","expires_in":3600,)"
       R"("token_type":"***"}')"},
      {R"({"token_type":"bearer","access_token":"t1","expires_in":"3600"})", 4,
       "can't find 'expires_in' field"},
      {R"({"access_token":"t1","refresh_token":"r1","expires_in":3600})", 4,
       R"(can't find 'token_type' field in json '{"access_token":"***","expires_in":3600,)"
       R"("refresh_token":"***"}')"},
      {R"({"token_type":"bearer","expires_in":3600})", 4, "can't find 'access_token' field"},
      {R"({"access_token":"t1", oops)", 4,
       "can't parse json '(26 bytes, not JSON)': syntax error at line 1"},
      {"[]", 4, "can't parse json '[]': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Thrown thrown = ThrownBy([&] { Osk::ClientDirect::ParseTokenResponse(c.body); });
    EXPECT_EQ(thrown.code, c.code);
    // The accepted case has an empty text here, which each message contains, so one loop serves
    // success and failure alike.
    EXPECT_THAT(thrown.message, HasSubstr(c.message));
    EXPECT_THAT(thrown.message, Not(HasSubstr("t1")));
    EXPECT_THAT(thrown.message, Not(HasSubstr("r1")));
  }
  const Osk::AccessToken token = Osk::ClientDirect::ParseTokenResponse(cases[0].body);
  EXPECT_EQ(token.tokenType, "bearer");
  EXPECT_EQ(token.accessToken, "t1");
  // The expiry is a point on the steady clock, 3600 seconds after the parsing. Time has passed
  // since, so the rest cannot exceed 3600 seconds, and the lower bound leaves ten seconds for a
  // slow machine.
  const std::int64_t left = token.expiryNs - Osk::SteadyNowNs();
  EXPECT_GT(left, 3590'000'000'000);
  EXPECT_LE(left, 3600'000'000'000);
}

TEST_F(DirectClient, NoSecretReachesAMessageOrALogLine) {
  const std::string password = "S3ntinel-pw";
  const std::string secret = "S3ntinel-secret";
  // The fake cloud gets these values first, so the same secrets pass through a real registration
  // while the log is being captured.
  cloud_.Set("password", password);
  cloud_.Set("client_secret", secret);
  test_support::OskLogCapture log(3);
  const auto client = Make();
  client->RegisterUserCredentials("admin", password, "", Options(cloud_.Location()));
  // The first text is valid JSON without a tenant, so it is quoted with its secret masked. The
  // second breaks off in the middle and may only be described by its length. The check below
  // accepts either form.
  const std::string bodies[] = {
      R"({"oauth":{"client_id":"c","client_secret":"S3ntinel-secret"}})",
      R"({"oauth":{"client_id":"c","client_secret":"S3ntinel-secret")",
  };
  std::vector<std::string> messages;
  for (const std::string& body : bodies) {
    cloud_.SetRoutes(
        {FakeRoute("POST", "/api/agent_manager/v2/agent_registrations", {{200, body}})});
    const Thrown thrown = ThrownBy([&] {
      client->RegisterUserCredentials("admin", password, "", Options(cloud_.Location()));
    });
    EXPECT_EQ(thrown.code, 7u);
    EXPECT_THAT(thrown.message, testing::AnyOf(HasSubstr("***"), HasSubstr(", not JSON)")));
    messages.push_back(thrown.message);
  }
  // This time the refused grant itself carries the secret in its answer, which tests the path
  // where an HTTP error quotes the body.
  cloud_.SetRoutes({FakeRoute("POST", "/api/2/idp/token",
                              {{401, R"({"error":"no","access_token":"S3ntinel-secret"})"}})});
  messages.push_back(ThrownBy([&] {
                       client->RegisterUserCredentials("admin", password, "",
                                                       Options(cloud_.Location()));
                     }).message);
  for (const std::string& message : messages) {
    EXPECT_THAT(message, Not(HasSubstr(secret)));
    EXPECT_THAT(message, Not(HasSubstr(password)));
  }
  EXPECT_THAT(messages.back(), StartsWith("internal error has occurred: "));
  EXPECT_THAT(log.Text(), Not(HasSubstr(secret)));
  EXPECT_THAT(log.Text(), Not(HasSubstr(password)));
  EXPECT_THAT(log.Text(), HasSubstr("level=dbg; message="))
      << "the debug lines were written and looked at";
}

TEST_F(DirectClient, AnAnswerWithoutEndIsCutAtTheLimit) {
  const auto client = Registered();
  FakeAnswer endless;
  endless.action = "endless";
  cloud_.SetRoutes({FakeRoute("GET", "/huge", {endless})});
  // ThrownBy catches only OskErrorException. The plain try block makes no claim about the type
  // beyond std::exception and checks the text alone.
  try {
    client->HttpRoundtrip(Caller("GET", "/huge"), true);
    ADD_FAILURE() << "the whole answer was read";
  } catch (const std::exception& e) {
    // 67108864 bytes are 64 MiB. Without such a limit this answer would never end, and neither
    // would the call.
    EXPECT_THAT(e.what(), HasSubstr("GET " + cloud_.Location() +
                                    "/huge: the response is larger than the limit of 67108864 "
                                    "bytes"));
  }
}

}  // namespace
}  // namespace DirectClientTest
