#include "agentcore/error/osk_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agentcore/error/error_record.h"
#include "support/osk_log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

Osk::OskResponse Response(std::int32_t status, std::vector<std::string> headers, std::string body) {
  Osk::OskResponse response;
  response.status = status;
  response.target = "GET /api/agent/v1/id";
  response.headerLines = std::move(headers);
  response.body = std::move(body);
  return response;
}

TEST(OskErrorException, EmptyMessageBecomesTheStandardText) {
  const Osk::OskErrorException e(5, "");
  EXPECT_EQ(e.Code(), 5u);
  EXPECT_EQ(e.Message(), "Incorrect credentials");
  EXPECT_STREQ(e.what(), "\n\tError Code: 5\n\tDescription: Incorrect credentials");
  EXPECT_EQ(e.HttpStatus(), 0);
  EXPECT_EQ(e.Url(), "");
  EXPECT_EQ(e.RetryAfterMs(), 0);
  EXPECT_TRUE(e.Details().empty());
  EXPECT_EQ(Osk::OskErrorException(6, "port can't be 0").Message(), "port can't be 0");
}

TEST(OskErrorException, FromAResponseWithAJsonErrorBody) {
  Osk::OskResponse response =
      Response(400, {"HTTP/1.1 400 Bad Request", "Content-Type: application/json", ""},
               R"({"domain":"AGENT_CORE","code":"AGENT_NOT_REGISTERED","debug":{"msg":"no"}})");
  response.retryAfterMs = 5000;
  const Osk::OskErrorException e(response);
  EXPECT_EQ(e.Code(), 16u);
  EXPECT_EQ(e.Domain(), "AGENT_CORE");
  EXPECT_EQ(e.Reason(), "AGENT_NOT_REGISTERED");
  EXPECT_EQ(e.DebugMessage(), "no");
  EXPECT_EQ(e.Url(), "GET /api/agent/v1/id");
  EXPECT_EQ(e.RetryAfterMs(), 5000);
  EXPECT_EQ(e.Message(), response.body);
  EXPECT_EQ(std::string(e.what()),
            "\n\tError Code: 16\n\tDomain: AGENT_CORE\n\tCode: AGENT_NOT_REGISTERED"
            "\n\tURL: GET /api/agent/v1/id\n\tHTTP Status: 400\n\tBody: " +
                response.body + "\n\tDebug Message: no");
  const Osk::OwnedError record = Osk::ErrorFromException(e);
  EXPECT_EQ(record->code, 14u);
  EXPECT_EQ(record->http_status, 400);
}

TEST(ErrorInfoFromResponse, OnlyTheExactContentTypeLineLetsTheBodyBeParsed) {
  const std::string body = R"({"domain":"D","code":"C"})";
  struct Case {
    const char* line;
    bool parsed;
  };
  const Case cases[] = {
      {"Content-Type: application/json", true},
      {"Content-Type: application/json; charset=utf-8", false},
      {"content-type: application/json", false},
      {"Content-Type:application/json", false},
      {"X-Other: 1", false},
  };
  for (const Case& c : cases) {
    const Osk::ErrorInfo info = Osk::ErrorInfoFromResponse(Response(404, {c.line}, body));
    EXPECT_EQ(info.code, c.parsed ? "C" : "404") << c.line;
    EXPECT_EQ(info.domain, c.parsed ? "D" : "") << c.line;
  }
}

TEST(ParseErrorResponse, ReadsTheTextMembersAndTheDebugMessage) {
  const Osk::ErrorInfo info = Osk::ParseErrorResponse(
      R"({"domain":"D","code":"C","error":"E","error_description":"ED","debug":{"msg":"M"}})");
  EXPECT_EQ(info.domain, "D");
  EXPECT_EQ(info.code, "C");
  EXPECT_EQ(info.error, "E");
  EXPECT_EQ(info.errorDescription, "ED");
  EXPECT_EQ(info.debugMessage, "M");
  const Osk::ErrorInfo wrongKinds =
      Osk::ParseErrorResponse(R"({"domain":1,"code":null,"debug":"M","error":["E"]})");
  EXPECT_EQ(wrongKinds.domain, "");
  EXPECT_EQ(wrongKinds.code, "");
  EXPECT_EQ(wrongKinds.debugMessage, "");
  EXPECT_EQ(wrongKinds.error, "");
}

TEST(ParseErrorResponse, ContextMembersAsTextsOrCompactJson) {
  const Osk::ErrorInfo info = Osk::ParseErrorResponse(
      R"({"context":{"s":"text","n":12,"b":true,"a":[1, "x"],"o":{"k" : "v"},"z":null}})");
  EXPECT_EQ(
      info.details,
      (Osk::DetailMap{
          {"a", R"([1,"x"])"}, {"b", "true"}, {"n", "12"}, {"o", R"({"k":"v"})"}, {"s", "text"}}));
  EXPECT_TRUE(Osk::ParseErrorResponse(R"({"context":["a","b"]})").details.empty());
}

TEST(ParseErrorResponse, ABodyThatIsNoJsonObjectIsLoggedAndIgnored) {
  test_support::OskLogCapture log;
  EXPECT_TRUE(Osk::ParseErrorResponse("").details.empty());
  EXPECT_THAT(log.Lines(), IsEmpty());
  const Osk::ErrorInfo notJson = Osk::ParseErrorResponse("<html>");
  EXPECT_EQ(notJson.code, "");
  const Osk::ErrorInfo notObject = Osk::ParseErrorResponse("[1]");
  EXPECT_EQ(notObject.code, "");
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("level=err; message=can't parse json '<html>': "));
  EXPECT_GT(lines[0].size(), std::string("level=err; message=can't parse json '<html>': ").size());
  EXPECT_EQ(lines[1], "level=err; message=can't parse json '[1]': ");
}

TEST(ParseErrorResponse, AFailedResponseWithoutParsableBodyKeepsTheStatusCodeAndTheBody) {
  test_support::OskLogCapture log;
  const Osk::OskErrorException e(
      Response(503, {"HTTP/1.1 503 Unavailable", "Content-Type: application/json"}, "busy"));
  EXPECT_EQ(e.Code(), 15u);
  EXPECT_EQ(e.Message(), "busy");
  EXPECT_EQ(e.Reason(), "");
  EXPECT_THAT(log.Lines(), ElementsAre(::testing::HasSubstr("can't parse json 'busy'")));
}

// An error answer may carry a credential too (a 400 of the sign-on that echoes the client
// secret, a 500 of the token request with the token): the exception's message, its what
// text and the log line of its body show the masked form whatever the status and the
// request, and a body of those requests that is not JSON shows its length only.
TEST(OskErrorException, AnErrorAnswerIsQuotedInItsMaskedForm) {
  const std::string json =
      R"({"error":"bad","client_secret":"SENTINEL-S","nested":{"access_token":"SENTINEL-T"}})";
  for (const int status : {400, 401, 500}) {
    for (const char* target : {"POST /idp/clients", "POST /idp/token", "GET /api/agent/v1/id",
                               "POST https://cloud.example/idp/token"}) {
      for (const bool declared : {true, false}) {
        test_support::OskLogCapture log;
        Osk::OskResponse response =
            Response(status,
                     declared ? std::vector<std::string>{"Content-Type: application/json"}
                              : std::vector<std::string>{},
                     json);
        response.target = target;
        const Osk::OskErrorException e(response);
        EXPECT_EQ(e.Message(), R"({"client_secret":"***","error":"bad","nested":)"
                               R"({"access_token":"***"}})")
            << status << " " << target;
        EXPECT_THAT(std::string(e.what()), Not(HasSubstr("SENTINEL")));
        EXPECT_THAT(Osk::ErrorFromException(e)->message, Not(HasSubstr("SENTINEL")));
        EXPECT_THAT(log.Text(), Not(HasSubstr("SENTINEL")));
      }
    }
  }
  for (const char* target : {"POST /idp/clients", "POST /idp/token"}) {
    test_support::OskLogCapture log;
    Osk::OskResponse response =
        Response(401, {"Content-Type: application/json"}, "client_secret=SENTINEL");
    response.target = target;
    const Osk::OskErrorException e(response);
    EXPECT_EQ(e.Message(), "(22 bytes, not JSON)") << target;
    EXPECT_THAT(std::string(e.what()), Not(HasSubstr("SENTINEL")));
    EXPECT_THAT(log.Text(), HasSubstr("can't parse json '(22 bytes, not JSON)': "));
    EXPECT_THAT(log.Text(), Not(HasSubstr("SENTINEL")));
  }
  // Another request's answer that is no JSON is quoted as it came.
  EXPECT_EQ(Osk::OskErrorException(Response(502, {}, "Bad Gateway")).Message(), "Bad Gateway");
}

TEST(NotImplementedException, StandardMessageAndAWhatThatNamesTheOperation) {
  const Osk::NotImplementedException e("Ping");
  EXPECT_EQ(e.Code(), 8u);
  EXPECT_EQ(e.Message(), "Method is not implemented yet");
  EXPECT_STREQ(e.what(), "\n\tError Code: 8\n\tDescription: Ping not implemented.");
  const Osk::OskErrorException& base = e;
  EXPECT_STREQ(base.what(), "\n\tError Code: 8\n\tDescription: Ping not implemented.");
}

}  // namespace
