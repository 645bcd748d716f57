/*
 * Feeds single libcurl debug events to FormatCurlTrace and compares the log line that comes back.
 * The table runs through one parameterized test and covers the direction prefix, the trimming of
 * trailing blanks and colons, the masking of credential headers and the SSL events that are logged
 * by size. A separate test pins that the masking does not extend to body data.
 */
#include <gtest/gtest.h>

#include "http/curl/curl_trace_impl.h"

namespace {

struct TraceCase {
  const char* name;
  curl_infotype type;
  std::string data;
  // The expected log line; nullopt means the event gives no line at all, which differs from an
  // empty one.
  std::optional<std::string> line;
};

class CurlTraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(CurlTraceTest, Formats) {
  EXPECT_EQ(Http::Curl::FormatCurlTrace(GetParam().type, GetParam().data), GetParam().line);
}

// The lambda turns each case's name into the test's suffix, so names have to be unique and made of
// letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlTraceTest,
    testing::Values(
        TraceCase{"Info", CURLINFO_TEXT, "Connected to h\n", "== Info: Connected to h"},
        TraceCase{"CutAfterTheLastWord", CURLINFO_DATA_IN, "abc: \r\n", "<= Recv data: abc"},
        TraceCase{"OnlyBlanksDropped", CURLINFO_DATA_OUT, " \r\n\t", std::nullopt},
        TraceCase{"ColonAndBlanksUncut", CURLINFO_DATA_OUT, ": \r\n", "=> Send data: : \r\n"},
        TraceCase{"EmptyDropped", CURLINFO_TEXT, "", std::nullopt},
        TraceCase{"SentCredentialsMasked", CURLINFO_HEADER_OUT,
                  "GET / HTTP/1.1\r\nauthorization: Bearer t0k3n\r\nHost: h\r\n"
                  "Proxy-Authorization: Basic dTpw\r\n\r\n",
                  "=> Send header: GET / HTTP/1.1\r\nauthorization: ***\r\nHost: h\r\n"
                  "Proxy-Authorization: ***"},
        TraceCase{"ReceivedHeader", CURLINFO_HEADER_IN, "Content-Length: 2\r\n",
                  "<= Recv header: Content-Length: 2"},
        TraceCase{"SslDataBySizeOnly", CURLINFO_SSL_DATA_IN, std::string("\x16\x03\x01", 3),
                  "<= Recv SSL data: 3 bytes"},
        TraceCase{"SslDataOut", CURLINFO_SSL_DATA_OUT, "abcd", "=> Send SSL data: 4 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlTrace, BodiesAreNotMasked) {
  // Bodies are logged as they are; the channel is never on in this program.
  EXPECT_EQ(Http::Curl::FormatCurlTrace(CURLINFO_DATA_OUT, "Authorization: x"),
            "=> Send data: Authorization: x");
}

}  // namespace
