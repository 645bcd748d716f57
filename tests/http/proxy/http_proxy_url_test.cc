#include "http/proxy/http_proxy_url.h"

#include <gtest/gtest.h>

#include "http/http_test_util.h"
#include "http/uri/uri_encoding.h"

namespace {

struct BuildCase {
  const char* name;
  HttpProxySettings proxy;
  std::string url;
};

class BuildHttpProxyUrlTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildHttpProxyUrlTest, Builds) {
  EXPECT_EQ(Http::BuildHttpProxyUrl(GetParam().proxy), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildHttpProxyUrlTest,
    testing::Values(
        BuildCase{"NoHost", {"", 3128, "u", "p"}, ""},
        BuildCase{"PortZero", {"proxy", 0, "", ""}, "http://proxy"},
        BuildCase{"LoginOnly", {"proxy", 3128, "a:b@c", ""}, "http://a%3ab%40c@proxy:3128"},
        BuildCase{"PasswordWithoutLogin", {"proxy", 8080, "", "secret"}, "http://proxy:8080"},
        BuildCase{"Blanks", {"proxy", 80, "u", "p w@x"}, "http://u:p%20w%40x@proxy:80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
  const char* name;
  std::string url;
  HttpProxySettings expected;  // parsed into a record holding {"old", 80, "oldlogin", "oldpw"}
};

class ParseHttpProxyUrlTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseHttpProxyUrlTest, Parses) {
  HttpProxySettings proxy{"old", 80, "oldlogin", "oldpw"};
  Http::ParseHttpProxyUrl(GetParam().url, proxy);
  const HttpProxySettings& e = GetParam().expected;
  EXPECT_EQ(proxy.host, e.host);
  EXPECT_EQ(proxy.port, e.port);
  EXPECT_EQ(proxy.login, e.login);
  EXPECT_EQ(proxy.password, e.password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHttpProxyUrlTest,
    testing::Values(
        ParseCase{"TrailingSlash", "http://proxy:3128/", {"proxy", 3128, "", "oldpw"}},
        ParseCase{"NoScheme", "proxy:3128", {"proxy", 3128, "", "oldpw"}},
        ParseCase{"PathAfterPort", "https://proxy:3128/x/y", {"proxy", 3128, "", "oldpw"}},
        ParseCase{
            "Credentials", "http://u%20s%40r:p%3aw@proxy:3128", {"proxy", 3128, "u s@r", "p:w"}},
        ParseCase{"TwoColonsSplitAtTheLast", "http://a:b:c@proxy:1", {"proxy", 1, "a:b", "c"}},
        ParseCase{"LoginWithoutPassword", "http://u@proxy", {"proxy", 80, "u", "oldpw"}},
        ParseCase{"BracketedWithPort", "http://[::1]:8080", {"[::1]", 8080, "", "oldpw"}},
        ParseCase{"BracketedWithoutPort", "http://[fe80::1]", {"[fe80::1]", 80, "", "oldpw"}},
        ParseCase{"UnbracketedIpv6", "::1", {":", 1, "", "oldpw"}},
        ParseCase{
            "Socks5StaysInTheHost", "socks5://proxy:1080", {"socks5://proxy", 1080, "", "oldpw"}},
        ParseCase{"LowSixteenBits", "proxy:70000", {"proxy", 4464, "", "oldpw"}},
        ParseCase{"NotANumber", "proxy:abc", {"proxy", 0, "", "oldpw"}},
        ParseCase{"EmptyUrl", "", {"old", 80, "oldlogin", "oldpw"}},
        ParseCase{"EndsAtTheAt", "http://u:p@", {"old", 80, "oldlogin", "oldpw"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseHttpProxyUrl, RoundTripOfBuild) {
  const HttpProxySettings proxy{"proxy.example", 3128, "d\\u@corp", "p a:s;s/w%rd"};
  HttpProxySettings back;
  Http::ParseHttpProxyUrl(Http::BuildHttpProxyUrl(proxy), back);
  EXPECT_EQ(back.host, proxy.host);
  EXPECT_EQ(back.port, proxy.port);
  EXPECT_EQ(back.login, proxy.login);
  EXPECT_EQ(back.password, proxy.password);
}

TEST(ParseHttpProxyUrl, BadEscapeThrowsAfterHostAndPort) {
  HttpProxySettings proxy;
  const Common::Error error =
      HttpTest::Thrown([&] { Http::ParseHttpProxyUrl("http://u%zz:p@proxy:3128", proxy); });
  EXPECT_EQ(error.Code(), Http::kUriDecodeFailed);
  EXPECT_EQ(proxy.host, "proxy");
  EXPECT_EQ(proxy.port, 3128);
}

}  // namespace
