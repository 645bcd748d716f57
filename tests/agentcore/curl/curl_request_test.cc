/*
 * Checks the helpers that prepare and judge a request, without sending anything over the network.
 * The first tests call plain functions on strings, statuses and error codes and compare the result
 * or the exception. The policy tests hand a policy to a recording sink and compare the option
 * lines it leaves, so they fix both the values and their order. The last test sets options on a
 * real libcurl handle, where a refused option must turn into an exception.
 */
#include "agentcore/curl/curl_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentcore/curl/curl_calls_impl.h"
#include "agentcore/error/osk_exception.h"
#include "http/curl/curl_handles.h"
#include "support/recording_option_sink.h"

namespace {

TEST(WriteHeadersForLog, LengthOfAnAuthorizationLineNeverItsValue) {
  const std::string credential = "abcdefghij";  // n = 10
  // The name "Authorization: " has 15 characters, so with the credential of 10 the log shows 25,
  // the length of the whole line. Accept is left out. X-Forward-Authorization is left out too,
  // which shows that the name is matched from the start of the line and not somewhere inside it.
  const std::vector<std::string> lines = {"Authorization: " + credential, "Content-Length: 12",
                                          "Accept: */*", "Content-Type: application/json",
                                          "X-Forward-Authorization: Basic xyz"};
  EXPECT_EQ(Osk::HeadersForLog(lines),
            "Authorization: 25; Content-Length: 12; Content-Type: application/json; ");
  // Each kept line brings its own "; ", so no lines give an empty string and not a lone separator.
  EXPECT_EQ(Osk::HeadersForLog({}), "");
}

TEST(JoinUrl, ExactlyOneSlashBetween) {
  struct Case {
    const char* base;
    const char* path;
    const char* joined;
  };
  // The first four cases cover a slash on both sides, on neither and on one side. When either side
  // is empty the other comes back as it is, with no slash added.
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
  // 200 and 299 are the two ends of the range that passes.
  for (const int status : {200, 204, 299}) {
    Osk::OskResponse response;
    response.status = status;
    EXPECT_NO_THROW(Osk::CheckResponseStatus(response)) << status;
  }
  // 199 and 300 lie just outside the range. 0 is what a response without a status line carries,
  // and it is refused as well. The exception must keep the status and the body, since the caller
  // has nothing else to go by.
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
  // A space becomes %20 and a real plus becomes %2B, so a form decoder that reads "+" as a space
  // still gets the value back unchanged.
  EXPECT_EQ(Osk::EscapeFormValue("a&b+c d=e%f"), "a%26b%2Bc%20d%3De%25f");
  EXPECT_EQ(Osk::EscapeFormValue("AZaz09-._~"), "AZaz09-._~");
  // The length 3 is given because the text starts with a zero byte; built from the pointer alone
  // the string would be empty. The two bytes of the UTF-8 letter are escaped one by one, in
  // upper-case hex.
  EXPECT_EQ(Osk::EscapeFormValue(std::string("\0\xc3\xa9", 3)), "%00%C3%A9");
  EXPECT_EQ(Osk::EscapeFormValue(""), "");
}

TEST(CheckHeaderLines, ALineBreakIsRefusedWithoutQuotingTheLine) {
  EXPECT_NO_THROW(Osk::CheckHeaderLines({"Authorization: Bearer t", "Expect:"}));
  // A full CRLF, a lone LF and a CR at the very end are all refused. The bad line comes second, so
  // a check of the first line alone would not do.
  for (const char* line : {"X: a\r\nInjected: 1", "X: a\nY", "X: a\r"}) {
    try {
      Osk::CheckHeaderLines({"Fine: 1", line});
      ADD_FAILURE() << "sent " << line;
    } catch (const Osk::OskErrorException& e) {
      EXPECT_EQ(e.Code(), 6u);
      // The text is the same for all three lines, so a credential in a refused header can't reach
      // a log through the message.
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

std::vector<std::string> Applied(const Http::Curl::TransferPolicy& policy) {
  test_support::RecordingOptionSink sink;
  // The sink notes the options in the order in which the policy sets them.
  Http::Curl::ApplyTransferPolicy(policy, sink);
  return sink.lines;
}

// The direct client sets both TLS checks and always a proxy: none at all when its settings
// name none.
TEST(DirectRequestPolicy, BothTlsChecksTheProxyAsGivenAndTheTimeOutInMilliseconds) {
  // libcurl checks the host name with the value 2, so true becomes 2 here and not 1. An empty
  // PROXY is still set, because libcurl would otherwise take a proxy from the environment.
  EXPECT_EQ(Applied(Osk::DirectRequestPolicy("", true, true, 5000)),
            (std::vector<std::string>{"SSL_VERIFYPEER=1", "SSL_VERIFYHOST=2",
                                      "PROXY=", "NOSIGNAL=1", "TIMEOUT_MS=5000"}));
  EXPECT_EQ(Applied(Osk::DirectRequestPolicy("http://proxy:3128", false, false, 0)),
            (std::vector<std::string>{"SSL_VERIFYPEER=0", "SSL_VERIFYHOST=0",
                                      "PROXY=http://proxy:3128", "NOSIGNAL=1", "TIMEOUT_MS=0"}));
}

// The local connection checks the peer only, and leaves the proxy to the environment
// except for the machine itself, where the service listens.
TEST(LocalRequestPolicy, ThePeerCheckAndNoProxyForTheMachineItself) {
  // No SSL_VERIFYHOST line is expected for either flag, so libcurl's own default stays in force
  // for the host name.
  EXPECT_EQ(Applied(Osk::LocalRequestPolicy(true, 60000)),
            (std::vector<std::string>{"SSL_VERIFYPEER=1", "NOPROXY=localhost,127.0.0.1,::1",
                                      "NOSIGNAL=1", "TIMEOUT_MS=60000"}));
  EXPECT_EQ(Applied(Osk::LocalRequestPolicy(false, 0)),
            (std::vector<std::string>{"SSL_VERIFYPEER=0", "NOPROXY=localhost,127.0.0.1,::1",
                                      "NOSIGNAL=1", "TIMEOUT_MS=0"}));
}

TEST(CheckedOptionSink, AnOptionLibcurlRefusesThrowsWithTheStepAndTheOptionsName) {
  Http::Curl::EnsureCurlInitialized();
  const Http::Curl::EasyPtr handle(curl_easy_init());
  ASSERT_NE(handle, nullptr);
  // The sink works on the raw handle, so the owning pointer is declared before it and outlives it.
  Osk::CheckedOptionSink sink(handle.get(), "Perform");
  EXPECT_NO_THROW(sink.Long(CURLOPT_TIMEOUT_MS, 1000));
  try {
    // libcurl refuses a negative time-out. The text is then put together from the step "Perform",
    // "::setopt::", the option's name and libcurl's description of the code.
    sink.Long(CURLOPT_TIMEOUT, -1);
    ADD_FAILURE() << "a negative time-out was taken";
  } catch (const Osk::Curl::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Perform::setopt::CURLOPT_TIMEOUT: A libcurl function was given a "
                 "bad argument");
  }
}

}  // namespace
