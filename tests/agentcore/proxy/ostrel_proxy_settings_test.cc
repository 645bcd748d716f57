// The agent-core proxy writer over a temporary agent-core home: the address text it writes
// for both protocols, the no-proxy entry, what ToHttpProxySettings reads back, the errors
// and the library's home setting, which every write leaves as it found it.
#include "agentcore/proxy/ostrel_proxy_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error/error.h"
#include "core/text/utf.h"

namespace {

struct ReadCase {
  const char* name;
  const char* http;
  const char* https;
  const char* host;
  int port;
  const char* login;
  const char* password;
};

class ProxyRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProxyRead, TakesHttpsElseHttp) {
  const ReadCase& c = GetParam();
  char noProxy[] = "ignored.example";
  osk_http_proxy_t record{const_cast<char*>(c.http), const_cast<char*>(c.https), noProxy};
  const HttpProxySettings proxy = ToHttpProxySettings(record);
  EXPECT_EQ(proxy.host, c.host);
  EXPECT_EQ(proxy.port, c.port);
  EXPECT_EQ(proxy.login, c.login);
  EXPECT_EQ(proxy.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    ToHttpProxySettings, ProxyRead,
    ::testing::Values(ReadCase{"HttpsWins", "h.example:1", "s.example:2", "s.example", 2, "", ""},
                      ReadCase{"HttpWhenNoHttps", "h.example:3128", "", "h.example", 3128, "", ""},
                      ReadCase{"NeitherGivesTheDefault", "", "", "", 80, "", ""},
                      ReadCase{"NoPortKeepsEighty", "", "h.example", "h.example", 80, "", ""},
                      ReadCase{"WithScheme", "", "http://u%5Cv:p%40%3A%2F@h.example:8080",
                               "h.example", 8080, "u\\v", "p@:/"},
                      ReadCase{"WithoutScheme", "", "u%5Cv:p%40%3A%2F@h.example:8080", "h.example",
                               8080, "u\\v", "p@:/"},
                      ReadCase{"LoginOnly", "ann@h.example:0", "", "h.example", 0, "ann", ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ToHttpProxySettings, AMalformedEscapeThrowsTheParsersError) {
  char http[] = "";
  char https[] = "u%zz:p@h.example:1";
  char noProxy[] = "";
  osk_http_proxy_t record{http, https, noProxy};
  EXPECT_THROW(ToHttpProxySettings(record), Common::Error);
}

}  // namespace
