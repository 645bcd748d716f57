// The one transfer policy: which options each field of the record sets, and the
// transport's own time-outs.
#include "http/curl/transfer_policy.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "http/curl/curl_options_impl.h"
#include "support/recording_option_sink.h"

namespace {

using Http::Curl::TransferPolicy;
using Lines = std::vector<std::string>;

Lines Applied(const TransferPolicy& policy) {
  test_support::RecordingOptionSink sink;
  Http::Curl::ApplyTransferPolicy(policy, sink);
  return sink.lines;
}

TEST(TransferPolicy, AnUnsetFieldLeavesLibcurlsOwnSettingButSignalsAreAlwaysOff) {
  EXPECT_EQ(Applied(TransferPolicy()), Lines{"NOSIGNAL=1"});
}

TEST(TransferPolicy, EachFieldSetsItsOptionsInTheOrderTlsProxyTimeOuts) {
  TransferPolicy policy;
  policy.verifyPeer = 7;  // passed on as it is
  policy.verifyHost = true;
  policy.caFile = "/etc/ca.pem";
  policy.pinnedPublicKey = "sha256//AAAA";
  policy.proxy = "proxy:3128";
  policy.proxyCredentials = Http::Curl::ProxyCredentials{"", "pw"};
  policy.localHostsBypassProxy = true;
  policy.connectTimeoutSeconds = 3;
  policy.timeoutSeconds = 4;
  policy.timeoutMs = 5000;
  EXPECT_EQ(Applied(policy),
            (Lines{"SSL_VERIFYPEER=7", "SSL_VERIFYHOST=2", "CAINFO=/etc/ca.pem",
                   "PINNEDPUBLICKEY=sha256//AAAA", "PROXY=proxy:3128", "PROXYUSERNAME=null",
                   "PROXYPASSWORD=pw", "NOPROXY=localhost,127.0.0.1,::1", "NOSIGNAL=1",
                   "CONNECTTIMEOUT=3", "TIMEOUT=4", "TIMEOUT_MS=5000"}));
}

TEST(TransferPolicy, CachedCertificatesReplaceTheBundle) {
  Http::Curl::GlobalOptions options;
  TransferPolicy policy;
  policy.caCertificates = &options;
  policy.caFile = "/etc/ca.pem";
  test_support::RecordingOptionSink sink;
  Http::Curl::ApplyTransferPolicy(policy, sink);
  EXPECT_EQ(sink.lines, (Lines{"SSL_CTX_FUNCTION", "NOSIGNAL=1"}));
  EXPECT_EQ(sink.data, &options);
}

TEST(TransferPolicy, NoHostCheckAndNoProxyAtAll) {
  TransferPolicy policy;
  policy.verifyHost = false;
  policy.proxy = "";
  EXPECT_EQ(Applied(policy), (Lines{"SSL_VERIFYHOST=0", "PROXY=", "NOSIGNAL=1"}));
}

TEST(TransferPolicy, ALoginAsksTheProxyForBasicAuthentication) {
  TransferPolicy policy;
  policy.proxyCredentials = Http::Curl::ProxyCredentials{"user", ""};
  EXPECT_EQ(Applied(policy),
            (Lines{"PROXYUSERNAME=user", "PROXYPASSWORD=null", "PROXYAUTH=1", "NOSIGNAL=1"}));
}

// Without options the transport still limits its transfers; a time-out libcurl cannot take
// in seconds keeps the 120 s, as 0 does.
TEST(TransferPolicy, TransportTimeOuts) {
  const struct {
    std::int64_t seconds;
    const char* total;
  } cases[] = {{0, "TIMEOUT=120"},
               {7, "TIMEOUT=7"},
               {-5, "TIMEOUT=120"},
               {std::numeric_limits<int>::max() / 1000, "TIMEOUT=2147483"},
               {std::numeric_limits<int>::max() / 1000 + 1, "TIMEOUT=120"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Applied(Http::Curl::TransportTimeouts(c.seconds)),
              (Lines{"NOSIGNAL=1", "CONNECTTIMEOUT=20", c.total}))
        << c.seconds;
  }
}

}  // namespace
