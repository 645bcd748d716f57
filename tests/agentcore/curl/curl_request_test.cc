#include "agentcore/curl/curl_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentcore/curl/curl_calls_impl.h"
#include "agentcore/error/osk_exception.h"

namespace {

TEST(WriteHeadersForLog, LengthOfAnAuthorizationLineNeverItsValue) {
  const std::string credential = "abcdefghij";  // n = 10
  const std::vector<std::string> lines = {"Authorization: " + credential, "Content-Length: 12",
                                          "Accept: */*", "Content-Type: application/json",
                                          "X-Forward-Authorization: Basic xyz"};
  EXPECT_EQ(Osk::HeadersForLog(lines),
            "Authorization: 25; Content-Length: 12; Content-Type: application/json; ");
  EXPECT_EQ(Osk::HeadersForLog({}), "");
}

TEST(JoinUrl, ExactlyOneSlashBetween) {
  struct Case {
    const char* base;
    const char* path;
    const char* joined;
  };
  const Case cases[] = {
      {"http://a/", "/x", "http://a/x"},
      {"http://a", "x", "http://a/x"},
      {"http://a/", "x", "http://a/x"},
      {"http://a", "/x", "http://a/x"},
      {"", "/x", "/x"},
      {"http://a/", "", "http://a/"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Osk::JoinUrl(c.base, c.path), c.joined) << c.base << " + " << c.path;
  }
}

TEST(CheckResponseStatus, OnlyTwoHundredsPass) {
  for (const int status : {200, 204, 299}) {
    Osk::OskResponse response;
    response.status = status;
    EXPECT_NO_THROW(Osk::CheckResponseStatus(response)) << status;
  }
  for (const int status : {0, 100, 199, 300, 302, 404, 500}) {
    Osk::OskResponse response;
    response.status = status;
    response.body = "body";
    try {
      Osk::CheckResponseStatus(response);
      ADD_FAILURE() << status << " passed";
    } catch (const Osk::OskErrorException& e) {
      EXPECT_EQ(e.HttpStatus(), status);
      EXPECT_EQ(e.Message(), "body");
    }
  }
}

TEST(EscapeFormValue, OnlyUnreservedBytesStay) {
  EXPECT_EQ(Osk::EscapeFormValue("a&b+c d=e%f"), "a%26b%2Bc%20d%3De%25f");
  EXPECT_EQ(Osk::EscapeFormValue("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(Osk::EscapeFormValue(std::string("\0\xc3\xa9", 3)), "%00%C3%A9");
  EXPECT_EQ(Osk::EscapeFormValue(""), "");
}

TEST(CheckHeaderLines, ALineBreakIsRefusedWithoutQuotingTheLine) {
  EXPECT_NO_THROW(Osk::CheckHeaderLines({"Authorization: Bearer t", "Expect:"}));
  for (const char* line : {"X: a\r\nInjected: 1", "X: a\nY", "X: a\r"}) {
    try {
      Osk::CheckHeaderLines({"Fine: 1", line});
      ADD_FAILURE() << "sent " << line;
    } catch (const Osk::OskErrorException& e) {
      EXPECT_EQ(e.Code(), 6u);
      EXPECT_EQ(e.Message(), "refused to send the request: a header line holds a line break");
    }
  }
}

TEST(CurlException, StepThenLibcurlsText) {
  const Osk::Curl::Exception e(CURLE_COULDNT_CONNECT, "GET http://x");
  EXPECT_STREQ(e.what(), "GET http://x: Couldn't connect to server");
  EXPECT_NO_THROW(Osk::CheckCurlCode(CURLE_OK, "step"));
  EXPECT_THROW(Osk::CheckCurlCode(CURLE_FAILED_INIT, "step"), Osk::Curl::Exception);
}

}  // namespace
