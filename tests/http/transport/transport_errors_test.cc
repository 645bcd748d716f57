#include "http/transport/transport_errors.h"

#include <gtest/gtest.h>

#include "http/http_test_util.h"

namespace {

using HttpTest::Utf8;

constexpr const char* kSource = "tests/http/transport_errors";

struct StatusCase {
  std::uint32_t status;
  std::uint32_t code;
  std::string text;
};

class StatusTableTest : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusTableTest, Maps) {
  const Http::HttpStatusText mapped = Http::MapHttpStatusToErrorCode(GetParam().status);
  EXPECT_EQ(mapped.code, GetParam().code);
  EXPECT_EQ(Utf8(mapped.text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTableTest,
    testing::Values(
        StatusCase{400, 0x247000A, "400 - Bad Request: Some content in the request was invalid"},
        StatusCase{404, 0x247000D, "404 - Not Found: The requested resource could not be found"},
        StatusCase{429, 0x247001B,
                   "429 - Too Many Requests: Too many requests were sent in a given amount of "
                   "time."},
        StatusCase{502, 0x2470015, "502 - Bad Gateway"},
        StatusCase{504, 0x2470016, "504 - Gateway Timeout"},
        StatusCase{418, 0x2470013, "418 - Unknown HTTP Error"},
        StatusCase{200, 0x2470013, "200 - Unknown HTTP Error"}),
    [](const auto& info) { return std::to_string(info.param.status); });

TEST(MakeHttpStatusError, CarriesTheCallersTextAndTheStatus) {
  const Common::Error error = Http::MakeHttpStatusError(MV_SITE("Lookup"), 404, u"No such tenant");
  EXPECT_EQ(error.Code(), 0x247000Du);
  EXPECT_EQ(Utf8(error.Message()), "No such tenant");
  EXPECT_EQ(error.FindNumber("status"), 404);
  EXPECT_STREQ(error.Function(), "Lookup");
  EXPECT_TRUE(Http::MakeHttpStatusError(MV_SITE("Ok"), 200, u"fine").Failed());
}

struct ServerCase {
  const char* name;
  std::string server;
  std::int32_t port;
  std::string text;
};

class TransferServerTextTest : public testing::TestWithParam<ServerCase> {};

TEST_P(TransferServerTextTest, NamesTheServer) {
  EXPECT_EQ(Http::TransferServerText(GetParam().server, GetParam().port), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferServerTextTest,
    testing::Values(ServerCase{"Https443", "https://h", 443, "https://h"},
                    ServerCase{"Https8443", "https://h", 8443, "https://h:8443"},
                    ServerCase{"Http80", "http://h", 80, "http://h"},
                    ServerCase{"Http443", "http://h", 443, "http://h:443"},
                    ServerCase{"NoScheme443", "h", 443, "h:443"},
                    ServerCase{"UpperCaseScheme", "HTTPS://h", 443, "HTTPS://h:443"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeError, SuccessForCurlOk) {
  EXPECT_FALSE(Http::MakeError({"GET", "https://h/a", "https://h", 443, ""}, 0).Failed());
}

TEST(MakeError, TimeOutNamesCurlsCodeInTheCause) {
  const Common::Error error = Http::MakeError(
      {"POST", "https://h/a?b=1", "https://h", 8443, "Operation timed out after 1001 ms"}, 28);
  EXPECT_EQ(error.Code(), Http::kTransferError);
  EXPECT_EQ(Utf8(error.Message()), "HTTP transfer error");
  EXPECT_STREQ(error.FindNarrow("requestType"), "POST");
  EXPECT_STREQ(error.FindNarrow("uri"), "https://h/a?b=1");
  EXPECT_STREQ(error.FindNarrow("host"), "https://h");
  EXPECT_EQ(error.FindNumber("port"), 8443);
  EXPECT_EQ(error.FindNumber("curlResult"), 28);
  const Common::Error cause = error.Reason();
  EXPECT_EQ(cause.Code(), 0x226001Cu);
  EXPECT_EQ(Utf8(cause.Message()),
            "The network communication with server https://h:8443 has failed with the following "
            "error: Operation timed out after 1001 ms");
}

TEST(MakeError, EmptyCurlMessageLeavesTheSecondPlaceholderEmpty) {
  const Common::Error error = Http::MakeError({"GET", "https://h/", "https://h", 443, ""}, 7);
  EXPECT_EQ(Utf8(error.Reason().Message()),
            "The network communication with server https://h has failed with the following "
            "error: ");
}

}  // namespace
