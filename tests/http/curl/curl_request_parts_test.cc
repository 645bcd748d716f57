/*
 * Checks the steps around an HTTP transfer one by one: joining address, path and query into a URL,
 * collecting answer headers, deciding on redirects and refusing header text that would break the
 * request apart. Header lines are fed in singly and with their line ends; the collector gathers
 * them in a map passed from call to call, while the redirect guard remembers the status and the
 * current address between lines and so needs Start first and the lines in order. Most tests call
 * these functions directly, without a transfer. The last one goes through a whole transport to
 * show that the header check comes before connecting.
 */
#include <gtest/gtest.h>

#include "http/curl/curl_transport.h"
#include "http/curl/curl_transport_impl.h"
#include "http/http_test_util.h"
#include "http/transport/transport_errors.h"

namespace {

using Http::Curl::BuildRequestUrl;
using Query = std::map<std::string, std::string>;

class RequestUrlTest : public testing::Test {
 protected:
  Http::Curl::Handle handle_;
};

TEST_F(RequestUrlTest, AddressAndPathMeetAtOneSlash) {
  for (const auto& [address, path] : std::vector<std::pair<std::string, std::string>>{
           {"https://h/", "/a"}, {"https://h", "a"}, {"https://h/", "a"}, {"https://h", "/a"}}) {
    EXPECT_EQ(BuildRequestUrl(handle_.Get(), address, path, {}), "https://h/a")
        << address << " + " << path;
  }
  // No slash is added when either side is empty: an empty path leaves the address as it is, and an
  // empty address leaves the path.
  EXPECT_EQ(BuildRequestUrl(handle_.Get(), "https://h", "", {}), "https://h");
  EXPECT_EQ(BuildRequestUrl(handle_.Get(), "", "/a", {}), "/a");
}

TEST_F(RequestUrlTest, QueryInKeyOrderEscaped) {
  // The map sorts the keys, so "a" comes first although "b" was given first. In the values '&'
  // becomes %26, or it would start a new parameter, and a space becomes %20 rather than '+'.
  EXPECT_EQ(BuildRequestUrl(handle_.Get(), "https://h", "/p", Query{{"b", "x y"}, {"a", "1&2"}}),
            "https://h/p?a=1%262&b=x%20y");
  // Keys are escaped like values: the '=' in "k=" turns into %3D. Text beyond ASCII is escaped
  // byte by byte, so the two UTF-8 bytes C3 A9 give %C3%A9, while '~' is left alone.
  EXPECT_EQ(BuildRequestUrl(handle_.Get(), "https://h", "/p?x=1", Query{{"k=", "\xC3\xA9~"}}),
            "https://h/p?x=1?k%3D=%C3%A9~");
}

struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  std::map<std::string, std::string> headers;
};

class HeaderReaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderReaderTest, Collects) {
  std::map<std::string, std::string> headers;
  // The same map goes into each call, since joining repeated headers depends on what earlier lines
  // left there.
  for (const std::string& line : GetParam().lines) Http::Curl::CollectHeaderLine(line, headers);
  EXPECT_EQ(headers, GetParam().headers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderReaderTest,
    testing::Values(
        HeaderCase{"StatusAndEndSkipped",
                   {"HTTP/1.1 302 Found: here\r\n", "Content-Type:  text/plain \r\n", "\r\n"},
                   {{"Content-Type", "text/plain "}}},
        HeaderCase{"Cookies",
                   {"Set-Cookie: a=1; Path=/\r\n", "set-cookie: b=2\r\n"},
                   {{"Set-Cookie", "a=1; Path=/;b=2;"}}},
        HeaderCase{"DuplicatesJoined",
                   {"X-N: 1\r\n", "x-n: 2\r\n", "Via: a\n"},
                   {{"X-N", "1, 2"}, {"Via", "a"}}},
        HeaderCase{
            "ColonInValue", {"Location: https://h:8443/x\r\n"}, {{"Location", "https://h:8443/x"}}},
        HeaderCase{"EmptyValue", {"X-Empty:\r\n"}, {{"X-Empty", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RedirectCase {
  const char* name;
  std::string url;
  std::int32_t port;
  // True ties the request to its scheme, host and port; false lets a redirect lead to any address.
  bool bound;
  std::vector<std::string> lines;
  bool followed;  // every line accepted
};

class RedirectGuardTest : public testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectGuardTest, Decides) {
  Http::Curl::RedirectGuard guard;
  guard.Start(GetParam().url, GetParam().port, GetParam().bound);
  bool accepted = true;
  // The && stops feeding lines after the first refusal, so the guard is not asked again about an
  // answer it has already turned down.
  for (const std::string& line : GetParam().lines) accepted = accepted && guard.OnHeaderLine(line);
  EXPECT_EQ(accepted, GetParam().followed);
  // The refusal text has to be filled exactly when a line was refused, so it can serve as the test
  // for whether the guard stepped in.
  EXPECT_EQ(guard.Refusal().empty(), GetParam().followed) << guard.Refusal();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectGuardTest,
    testing::Values(RedirectCase{"RelativeStays",
                                 "https://h/a",
                                 8443,
                                 true,
                                 {"HTTP/1.1 307 Temporary Redirect\r\n", "Location: /b\r\n"},
                                 true},
                    RedirectCase{"SameOriginAbsolute",
                                 "https://H/a",
                                 8443,
                                 true,
                                 {"HTTP/1.1 302 Found\r\n", "Location: https://h:8443/b\r\n"},
                                 true},
                    RedirectCase{"OtherHost",
                                 "https://127.0.0.1/a",
                                 8443,
                                 true,
                                 {"HTTP/1.1 307 Temporary Redirect\r\n",
                                  "location: https://127.0.0.2:8443/b\r\n"},
                                 false},
                    RedirectCase{"OtherPort",
                                 "https://h/a",
                                 8443,
                                 true,
                                 {"HTTP/1.1 301 Moved\r\n", "Location: https://h/b\r\n"},
                                 false},
                    RedirectCase{"OtherScheme",
                                 "https://h:443/a",
                                 0,
                                 true,
                                 {"HTTP/1.1 303 See Other\r\n", "Location: http://h:443/b\r\n"},
                                 false},
                    // libcurl follows the Location of every 3xx answer, not only the
                    // usual five.
                    RedirectCase{
                        "MultipleChoicesToOtherHost",
                        "https://h/a",
                        443,
                        true,
                        {"HTTP/1.1 300 Multiple Choices\r\n", "Location: https://elsewhere/b\r\n"},
                        false},
                    RedirectCase{"UnknownRedirectStatusToOtherHost",
                                 "https://h/a",
                                 443,
                                 true,
                                 {"HTTP/2 399\r\n", "location: https://elsewhere/b\r\n"},
                                 false},
                    RedirectCase{"UnboundGoesAnywhere",
                                 "https://h/a",
                                 443,
                                 false,
                                 {"HTTP/1.1 302 Found\r\n", "Location: https://elsewhere/b\r\n"},
                                 true},
                    RedirectCase{"LocationWithoutRedirect",
                                 "https://h/a",
                                 443,
                                 true,
                                 {"HTTP/1.1 201 Created\r\n", "Location: https://elsewhere/b\r\n"},
                                 true},
                    RedirectCase{"SecondHopJudgedFromTheFirst",
                                 "https://h/a",
                                 443,
                                 true,
                                 {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n",
                                  "HTTP/1.1 302 Found\r\n", "Location: //other/c\r\n"},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderCheck, LineBreaksAndNulBytesAreRefused) {
  // A tab is allowed in header text; the check is not a ban on control characters as such.
  EXPECT_NO_THROW(Http::Curl::CheckHeaderText("value", "text/plain; charset=utf-8\t"));
  // CR and LF are refused singly as well as together, since a lone one may also be read as a line
  // end. The last string needs its length of 3, or it would stop at the NUL and become plain "a".
  for (const std::string& bad : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"),
                                 std::string("a\rb"), std::string("a\0b", 3)}) {
    const Common::Error error =
        HttpTest::Thrown([&] { Http::Curl::CheckHeaderText("value", bad); });
    EXPECT_EQ(error.Code(), Http::kInvalidRequestHeader);
    // The refused text may be a secret: the message names the part, not its bytes.
    EXPECT_EQ(HttpTest::Utf8(error.Message()),
              "Refused to send the request: the value holds a line break or a NUL byte");
  }
}

// Nothing listens on the port: a request that got as far as connecting would fail with a
// transfer error instead.
TEST(HeaderCheck, ARequestWithAnInjectedHeaderFailsBeforeConnecting) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  Http::Curl::TransportFactory factory(options);
  struct Case {
    std::string name, value;
    Http::TransportToken token;
  };
  // The line break is put in turn into each part that can reach the header block: the value, the
  // name, the token and the token's type.
  for (const Case& c : {Case{"X-A", "1\r\nX-Injected: 2", {}}, Case{"X-A\nX-Injected", "1", {}},
                        Case{"X-A", "1", {"Bearer", "tok\r\nX-Injected: 2"}},
                        Case{"X-A", "1", {"Bearer\n", "tok"}}}) {
    // An empty token chooses the plain transport. The fourth case has its line break in the type
    // but a non-empty token, so it still takes the token route.
    auto transport = c.token.token.empty()
                         ? factory.Create({"http://127.0.0.1", 9}, {})
                         : factory.CreateWithToken({"http://127.0.0.1", 9}, c.token);
    Http::TransportRequest request;
    request.headers[c.name] = c.value;
    // Without a callback the refusal is thrown. The exact code matters here, because a failed
    // connection would throw as well.
    EXPECT_EQ(HttpTest::Thrown([&] { transport->Post(request); }).Code(),
              Http::kInvalidRequestHeader)
        << c.name << ": " << c.value;
    // With a completion callback the refusal goes there.
    Common::Error delivered;
    request.onComplete = [&](const Common::Error& e, Http::TransportResult&) { delivered = e; };
    // The request still holds the refused header. With a callback set, Get returns normally with
    // status 100, so the status does not reveal the failure. The next line reads delivered at
    // once, so the callback has to run before Get returns.
    EXPECT_EQ(transport->Get(request).status, 100);
    EXPECT_EQ(delivered.Code(), Http::kInvalidRequestHeader);
  }
}

}  // namespace
