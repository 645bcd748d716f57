#include "http/uri/server_address.h"

#include <gtest/gtest.h>

namespace {

using Http::ServerAddressDefaults;

struct AddressCase {
  const char* name;
  std::string text;
  ServerAddressDefaults defaults;
  Http::UriScheme scheme;
  std::string host;
  std::uint16_t port;
  std::string path;
  std::string base;
  std::string origin;
  std::string url;
};

class NormalizeServerAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(NormalizeServerAddressTest, Splits) {
  const AddressCase& c = GetParam();
  const Http::ServerAddress a = Http::NormalizeServerAddress(c.text, c.defaults);
  EXPECT_EQ(a.scheme, c.scheme);
  EXPECT_EQ(a.host, c.host);
  EXPECT_EQ(a.port, c.port);
  EXPECT_EQ(a.path, c.path);
  EXPECT_EQ(a.base, c.base);
  EXPECT_EQ(a.origin, c.origin);
  EXPECT_EQ(a.url, c.url);
}

constexpr ServerAddressDefaults kAgent = Http::kAgentCoreDefaults;
constexpr ServerAddressDefaults kNone{};
constexpr ServerAddressDefaults kPortZero{true, true, Http::SchemeHttps, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeServerAddressTest,
    testing::Values(AddressCase{"BareHost", "cloud.example", kAgent, Http::SchemeHttps,
                                "cloud.example", 443, "", "https://cloud.example:443",
                                "https://cloud.example", "https://cloud.example:443"},
                    AddressCase{"HttpTakesTheDefaultsPort", "http://h", kAgent, Http::SchemeHttp,
                                "h", 443, "", "http://h:443", "http://h", "http://h:443"},
                    AddressCase{"Everything", "https://u:p@h:8443/a", kAgent, Http::SchemeHttps,
                                "h", 8443, "/a", "https://u:p@h:8443", "https://h",
                                "https://u:p@h:8443/a"},
                    AddressCase{"ImplicitPort", "https://h", kPortZero, Http::SchemeHttps, "h", 443,
                                "", "https://h", "https://h", "https://h"},
                    AddressCase{"PortZeroIsNoPort", "https://h:0/x", kPortZero, Http::SchemeHttps,
                                "h", 443, "/x", "https://h", "https://h", "https://h/x"},
                    AddressCase{"Ipv6", "[::1]:8080", kNone, Http::NoScheme, "[::1]", 8080, "",
                                "[::1]:8080", "[::1]", "[::1]:8080"},
                    AddressCase{"Ipv6WithSchemeAndPath", "https://[fe80::1]:8443/api?x=1", kAgent,
                                Http::SchemeHttps, "[fe80::1]", 8443, "/api?x=1",
                                "https://[fe80::1]:8443", "https://[fe80::1]",
                                "https://[fe80::1]:8443/api?x=1"},
                    AddressCase{"UpperCaseScheme", "HTTPS://h", kNone, Http::NoScheme, "HTTPS", 0,
                                "//h", "HTTPS", "HTTPS", "HTTPS//h"},
                    AddressCase{"UserOnly", "http://u@h", kNone, Http::SchemeHttp, "h", 0, "",
                                "http://u@h", "http://h", "http://u@h"}),
    [](const auto& info) { return std::string(info.param.name); });

class RefusedAddressTest : public testing::TestWithParam<const char*> {};

TEST_P(RefusedAddressTest, GivesTheEmptyRecord) {
  const Http::ServerAddress a = Http::NormalizeServerAddress(GetParam(), kAgent);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.scheme, Http::NoScheme);
  EXPECT_EQ(a.port, 0);
  EXPECT_EQ(a.url, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedAddressTest,
                         testing::Values("u:p@h",            // no scheme
                                         "u@h",              // no scheme
                                         "https://:p@h",     // password only
                                         "https://h/a\nb",   // line feed in the path
                                         "gate\nway",        // ... in the host
                                         "gateway:84\n43",   // ... in the port
                                         "https://u\n:p@h",  // ... in the user
                                         "https://[::1\n]",  // ... in a literal
                                         "https://h\n",      // ... at the end
                                         "https://h:123456789012345678901234567890",  // overlong
                                         "https://h:65536",                           // above 65535
                                         // Hosts that are no hosts, ports that are no numbers.
                                         "h:abc", "example.com:evil.com", "https://h:80evil",
                                         "[::1]x", "@a@b", "https://u@a@b", "https://a@b@c:443",
                                         "https://[a@b]", "https://a b", "https://[::1 ]",
                                         "https://h\t", "https://h\r/x", "https://h/\x7f"));

TEST(NormalizeServerAddress, RefusesANulInTheHost) {
  EXPECT_TRUE(Http::NormalizeServerAddress(std::string("https://h\0x", 11), kAgent).Empty());
}

// The matcher recurses once per character: a text of a hundred thousand characters (an
// agent core's answer can hold one) would overflow the stack instead of being refused.
TEST(NormalizeServerAddress, RefusesATextLongerThanAnyAddressWithoutCrashing) {
  const std::string path(Http::kMaxServerAddressLength - std::string("https://h/").size(), 'a');
  EXPECT_EQ(Http::NormalizeServerAddress("https://h/" + path, kAgent).host, "h");
  EXPECT_TRUE(Http::NormalizeServerAddress("https://h/" + path + "a", kAgent).Empty());
  EXPECT_TRUE(
      Http::NormalizeServerAddress("https://h/" + std::string(100000, 'a'), kAgent).Empty());
}

TEST(NormalizeServerAddress, HighestPortIsKept) {
  EXPECT_EQ(Http::NormalizeServerAddress("https://h:65535", kAgent).port, 65535);
}

}  // namespace
