/*
 * Feeds literal JSON answers to the response parsers and compares the values they return, or the
 * error code, message and log text they leave when they refuse. Refusals go through Parsed, which
 * turns a thrown OskErrorException into a plain Outcome, so that one test can check several broken
 * bodies in a row. The word SENTINEL stands where a secret would be, and the tests search the
 * captured log for it to show that a refused body does not leak. The last tests use numbers too
 * large for a double, once through RunAndCatch, which hands back an error record.
 */
#include "agentcore/local/osk_parsers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "agentcore/error/error_record.h"
#include "agentcore/error/osk_exception.h"
#include "support/osk_log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The code thrown (0 for none) and the log lines written meanwhile.
struct Outcome {
  // Stays 0 when the parser returns normally, so a check for code 4 also fails when nothing was
  // thrown.
  std::uint32_t code = 0;
  std::string message;
  std::string log;
};

// The capture starts before the parser runs and is read after the catch, so the text includes the
// lines written on the way to the throw. Another exception type is not caught here and fails the
// calling test.
Outcome Parsed(const std::function<void()>& parse) {
  test_support::OskLogCapture log;
  Outcome outcome;
  try {
    parse();
  } catch (const Osk::OskErrorException& e) {
    outcome.code = e.Code();
    outcome.message = e.Message();
  }
  outcome.log = log.Text();
  return outcome;
}

TEST(ParseClientCredentials, BothMustBeTextsAndTheBodyNeverReachesTheLog) {
  const Osk::ClientCredentials read =
      Osk::ParseClientCredentials(R"({"client_id":"id","client_secret":"s"})");
  EXPECT_EQ(read.clientId, "id");
  EXPECT_EQ(read.clientSecret, "s");
  // Four ways to fail: a number as the ID, no secret, an array at the top, and a stray x that
  // breaks the syntax just before the secret, where a reader's own error text could quote nearby
  // input.
  for (const char* body :
       {R"({"client_id":7,"client_secret":"SENTINEL"})", R"({"client_id":"id"})", R"(["SENTINEL"])",
        R"({"client_id":"id", x "client_secret":"SENTINEL"})"}) {
    const Outcome outcome = Parsed([&] { Osk::ParseClientCredentials(body); });
    EXPECT_EQ(outcome.code, 4u) << body;
    EXPECT_EQ(outcome.message, "Server returned an incorrect response");
    EXPECT_THAT(outcome.log, HasSubstr("level=err; message=can't parse client ID and secret"));
    EXPECT_THAT(outcome.log, Not(HasSubstr("SENTINEL")));
  }
}

TEST(ParseTokenResponse, AnIntegerLifetimeOnTheSteadyClock) {
  // Read before the parse for the lower bound; a second reading after it gives the upper one. The
  // expiry is the current time plus 3600 s, or 3,600,000,000,000 ns, so it must lie between the
  // two although the exact instant is unknown.
  const std::int64_t before = Osk::SteadyNowNs();
  const Osk::AccessToken token =
      Osk::ParseTokenResponse(R"({"access_token":"t","expires_in":3600})");
  EXPECT_EQ(token.tokenType, "bearer");
  EXPECT_EQ(token.accessToken, "t");
  EXPECT_GE(token.expiryNs, before + 3600'000'000'000);
  EXPECT_LE(token.expiryNs, Osk::SteadyNowNs() + 3600'000'000'000);
  // 99999999999 s would be about 1e20 ns, past the int64 limit of about 9.2e18. The lifetime is
  // cut to 2147483647 s instead, and the check leaves one second of slack below that.
  const Osk::AccessToken huge =
      Osk::ParseTokenResponse(R"({"access_token":"t","expires_in":99999999999})");
  EXPECT_GT(huge.expiryNs, before + 2147483647LL * 1'000'000'000 - 1'000'000'000)
      << "clamped, never wrapped into the past";
  // A lifetime written as 3600.0 or as a text is refused although its value is clear, and so are a
  // missing token and broken syntax.
  for (const char* body :
       {R"({"access_token":"SENTINEL","expires_in":3600.0})",
        R"({"access_token":"SENTINEL","expires_in":"3600"})", R"({"expires_in":3600})",
        R"({"expires_in":36x0,"access_token":"SENTINEL"})"}) {
    const Outcome outcome = Parsed([&] { Osk::ParseTokenResponse(body); });
    EXPECT_EQ(outcome.code, 4u) << body;
    EXPECT_THAT(outcome.log, HasSubstr("level=err; message=can't parse json"));
    EXPECT_THAT(outcome.log, Not(HasSubstr("SENTINEL"))) << body;
  }
}

TEST(ParseServerId, TheTextId) {
  EXPECT_EQ(Osk::ParseServerId(R"({"id":"a-1"})"), "a-1");
  Outcome outcome = Parsed([] { Osk::ParseServerId(R"({"id":1})"); });
  EXPECT_EQ(outcome.code, 4u);
  // A member of the wrong type logs the body and stops there. A body that is not an object, like
  // the null below, adds a colon and a reason, which is empty because null is valid JSON and there
  // is no syntax error to report.
  EXPECT_EQ(outcome.log, "level=err; message=can't parse json '{\"id\":1}'\n");
  outcome = Parsed([] { Osk::ParseServerId("null"); });
  EXPECT_EQ(outcome.code, 4u);
  EXPECT_EQ(outcome.log, "level=err; message=can't parse json 'null': \n");
}

TEST(ParseUnitEnvironment, MissingMembersAreEmptyTexts) {
  // An empty body and a JSON null both count as an environment with nothing set, whereas the array
  // at the end of the test is refused.
  for (const char* body : {"", "null"}) {
    EXPECT_EQ(Osk::ParseUnitEnvironment(body).tempDirectory, "");
  }
  // logDirectory is a number and comes back as an empty text, the same as a missing member, while
  // its neighbours are still read.
  const Osk::UnitEnvironmentTexts texts = Osk::ParseUnitEnvironment(
      R"({"workingDirectory":"w","libraryDirectory":"l","logDirectory":3,)"
      R"("tempDirectory":"t","configDirectory":"c"})");
  EXPECT_EQ(texts.workingDirectory, "w");
  EXPECT_EQ(texts.libraryDirectory, "l");
  EXPECT_EQ(texts.logDirectory, "");
  EXPECT_EQ(texts.tempDirectory, "t");
  EXPECT_EQ(texts.configDirectory, "c");
  EXPECT_EQ(Parsed([] { Osk::ParseUnitEnvironment("[]"); }).code, 4u);
}

TEST(ParseProxyConfig, AnythingButAProxyObjectGivesEmptyTexts) {
  for (const char* body : {"", "null", "{}", R"({"proxy":"p"})"}) {
    const Osk::ProxyTexts texts = Osk::ParseProxyConfig(body);
    // The joined text is empty only if all three parts are.
    EXPECT_EQ(texts.http + texts.https + texts.noProxy, "") << body;
  }
  // A member of the wrong type, here https, is emptied alone; http and noProxy keep their values.
  const Osk::ProxyTexts texts =
      Osk::ParseProxyConfig(R"({"proxy":{"http":"h","https":1,"noProxy":"n"}})");
  EXPECT_EQ(texts.http, "h");
  EXPECT_EQ(texts.https, "");
  EXPECT_EQ(texts.noProxy, "n");
}

TEST(ParseUpstreamStatus, TwoBooleansOfTheUpstreamObject) {
  const Osk::UpstreamStatus status =
      Osk::ParseUpstreamStatus(R"({"upstream":{"online":true,"connected":false}})");
  EXPECT_TRUE(status.online);
  EXPECT_FALSE(status.connected);
  // A null upstream is a state of its own with its own code and message, so a caller can tell "not
  // registered" from an unreadable answer.
  Outcome outcome = Parsed([] { Osk::ParseUpstreamStatus(R"({"upstream":null})"); });
  EXPECT_EQ(outcome.code, 14u);
  EXPECT_EQ(outcome.message, "ostrel is not registered");
  EXPECT_EQ(outcome.log, "level=err; message=upstream is not available: '{\"upstream\":null}'\n");
  // A missing connected is not taken as false: the answer counts as malformed and gives code 4.
  outcome = Parsed([] { Osk::ParseUpstreamStatus(R"({"upstream":{"online":true}})"); });
  EXPECT_EQ(outcome.code, 4u);
  EXPECT_THAT(outcome.log, HasSubstr("status response is malformed: '"));
  outcome = Parsed([] { Osk::ParseUpstreamStatus("[1]"); });
  EXPECT_EQ(outcome.code, 4u);
  EXPECT_EQ(outcome.log, "level=err; message=can't parse the response '[1]': \n");
}

TEST(ParseRegistration, ThreeMembersMustBeThereAndTheLogShowsTheMaskedForm) {
  const Osk::RegistrationRecord record = Osk::ParseRegistration(
      R"({"cloud":false,"server":"s","tenantId":"t","tenantUUID":"u","clusterId":"c"})");
  EXPECT_FALSE(record.cloud);
  EXPECT_EQ(record.server, "s");
  EXPECT_EQ(record.tenantId, "t");
  EXPECT_EQ(record.tenantUUID, "u");
  EXPECT_EQ(record.clusterId, "c");
  // cloud, server and tenantId must be present, but the two texts may be empty. tenantUUID and
  // clusterId may be missing and then read as empty.
  const Osk::RegistrationRecord bare =
      Osk::ParseRegistration(R"({"cloud":true,"server":"","tenantId":""})");
  EXPECT_EQ(bare.tenantUUID, "");
  EXPECT_EQ(bare.clusterId, "");
  // A null server does not count as a text. The expected log shows the parsed answer written out
  // again: clientSecret is masked and stands first, though it came last in the body, because the
  // members are sorted by name.
  Outcome outcome = Parsed([] {
    Osk::ParseRegistration(R"({"cloud":true,"server":null,"tenantId":"t",)"
                           R"("clientSecret":"SENTINEL"})");
  });
  EXPECT_EQ(outcome.code, 4u);
  EXPECT_EQ(outcome.log,
            "level=err; message=registration response malformed "
            "'{\"clientSecret\":\"***\",\"cloud\":true,\"server\":null,\"tenantId\":\"t\"}'\n");
  // The closing brace is missing, so there are no parsed members to mask and the log gives the
  // size instead: 1 for the brace, 7 for the quoted name, 1 for the colon and 10 for the quoted
  // value make 19 bytes.
  outcome = Parsed([] { Osk::ParseRegistration(R"({"token":"SENTINEL")"); });
  EXPECT_EQ(outcome.code, 4u);
  EXPECT_THAT(outcome.log,
              HasSubstr("can't parse the response '(19 bytes, not JSON)': syntax error"));
  EXPECT_THAT(outcome.log, Not(HasSubstr("SENTINEL")));
}

TEST(ParseZmqGateway, TheFirstTextAddress) {
  EXPECT_EQ(Osk::ParseZmqGateway("null").address, "");
  // The number at the front is skipped and the first text is taken; the second text is ignored.
  const Osk::ZmqGatewayRecord record =
      Osk::ParseZmqGateway(R"({"addresses":[1,"tcp://a:1","tcp://b:2"],"publicKey":"k"})");
  EXPECT_EQ(record.address, "tcp://a:1");
  EXPECT_EQ(record.publicKey, "k");
  // Members of the wrong type do not throw here, whereas an array as the whole body does.
  EXPECT_EQ(Osk::ParseZmqGateway(R"({"addresses":"x","publicKey":2})").publicKey, "");
  EXPECT_EQ(Parsed([] { Osk::ParseZmqGateway("[]"); }).code, 4u);
}

TEST(ParseEnrollmentInfo, NoneWithoutAnEnrollmentObject) {
  // No enrollment member gives a null handle and no error, so callers must test for it. An
  // enrollment object without a server text is an error instead.
  EXPECT_EQ(Osk::ParseEnrollmentInfo(R"({"upstream":{}})"), nullptr);
  const Osk::EnrollmentInfoHandle info =
      Osk::ParseEnrollmentInfo(R"({"enrollment":{"server":"https://e"}})");
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->server, "https://e");
  const Outcome outcome = Parsed([] { Osk::ParseEnrollmentInfo(R"({"enrollment":{}})"); });
  EXPECT_EQ(outcome.code, 4u);
  EXPECT_THAT(outcome.log, HasSubstr("enrollment server field is not a string: '"));
}

// A number beyond a double makes the JSON reader throw instead of answering: every parser
// refuses such an answer with code 4, as any answer it cannot read, and quotes no secret.
TEST(AnswerParsers, ANumberBeyondADoubleIsAnIncorrectResponse) {
  // The parsers return different types, so each lambda drops the result to fit one signature. The
  // name tells which parser a failed check belongs to.
  const std::pair<const char*, std::function<void(const std::string&)>> parsers[] = {
      {"client credentials", [](const std::string& b) { Osk::ParseClientCredentials(b); }},
      {"token", [](const std::string& b) { Osk::ParseTokenResponse(b); }},
      {"server id", [](const std::string& b) { Osk::ParseServerId(b); }},
      {"environment", [](const std::string& b) { Osk::ParseUnitEnvironment(b); }},
      {"proxy", [](const std::string& b) { Osk::ParseProxyConfig(b); }},
      {"status", [](const std::string& b) { Osk::ParseUpstreamStatus(b); }},
      {"registration", [](const std::string& b) { Osk::ParseRegistration(b); }},
      {"gateway", [](const std::string& b) { Osk::ParseZmqGateway(b); }},
      {"enrollment", [](const std::string& b) { Osk::ParseEnrollmentInfo(b); }},
  };
  // The largest double is about 1.8e308, so neither 1e999 nor -1e400 fits. The first body carries
  // secrets; the second buries the number in an array beside a good id, which shows that the
  // refusal does not depend on a parser wanting that member.
  for (const char* body : {R"({"access_token":"SENTINEL","client_secret":"SENTINEL","n":1e999})",
                           R"({"deep":[{"n":-1e400}],"id":"x"})"}) {
    for (const auto& [name, parse] : parsers) {
      const Outcome outcome = Parsed([&] { parse(body); });
      EXPECT_EQ(outcome.code, 4u) << name << " " << body;
      EXPECT_EQ(outcome.message, "Server returned an incorrect response") << name;
      EXPECT_THAT(outcome.log, HasSubstr("a number out of range")) << name;
      EXPECT_THAT(outcome.log, Not(HasSubstr("SENTINEL"))) << name;
    }
  }
}

// What a caller of the plain-function interface gets for such an answer: code 4, no longer
// the internal error with an empty message.
TEST(AnswerParsers, TheCallerGetsCode4ForANumberBeyondADouble) {
  test_support::OskLogCapture log;
  // The id is a valid text, so the error can come only from n.
  const Osk::OwnedError record(
      Osk::RunAndCatch([] { Osk::ParseServerId(R"({"id":"x","n":1e999})"); }));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->code, 4u);
  EXPECT_STREQ(record->message, "Server returned an incorrect response");
}

}  // namespace
