// The URI value into which the front splits the agent core's addresses: the parse of its
// simple rule, the query appended to, and the parts replaced through the interface.
#include "agentcore/uri/simple_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  const char* address;
  const char* scheme;
  const char* host;
  std::uint32_t port;
  const char* path;
  const char* query;
};

TEST(SimpleUri, ParseAddressSplitsByTheSimpleRule) {
  const ParseCase cases[] = {
      {"https://gateway:8443/api?x=1", "https", "gateway", 8443, "/api", "x=1"},
      {"gateway:8443", "", "gateway", 8443, "", ""},
      {"gateway", "", "gateway", 0, "", ""},
      {"https://gateway", "https", "gateway", 0, "", ""},
      {"gateway?next=/a", "", "gateway", 0, "", "next=/a"},
      {"gateway?next=http://x", "", "gateway", 0, "", "next=http://x"},
      {"https://[::1]:8080", "https", "[", 0, "", ""},
      {"a://", "", "a", 0, "//", ""},
      {"a://b", "a", "b", 0, "", ""},
      {"gateway:port/x", "", "gateway", 0, "/x", ""},
      {"h:12ab/p/q#f?z", "", "h", 12, "/p/q#f", "z"},
      {"", "", "", 0, "", ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.address);
    const Http::SimpleUri uri = Http::SimpleUri::ParseAddress(c.address);
    EXPECT_EQ(uri.GetScheme(), c.scheme);
    EXPECT_EQ(uri.GetAuthority().host, c.host);
    EXPECT_EQ(uri.GetAuthority().port, c.port);
    EXPECT_EQ(uri.GetAuthority().user, "");
    EXPECT_EQ(uri.GetPath().path, c.path);
    EXPECT_EQ(uri.GetQuery(), c.query);
    EXPECT_EQ(uri.GetFragment(), "");
  }
}

TEST(SimpleUri, AddQueryParameterJoinsWithAmpersandUnencoded) {
  Http::SimpleUri uri;
  uri.AddQueryParameter("a=1");
  uri.AddQueryParameter("b=2");
  EXPECT_EQ(uri.GetQuery(), "a=1&b=2");
  uri.AddQueryParameter("c=x y");
  EXPECT_EQ(uri.GetQuery(), "a=1&b=2&c=x y");
}

TEST(SimpleUri, SettersReplaceThroughTheInterface) {
  Http::SimpleUri simple = Http::SimpleUri::ParseAddress("https://gateway:8443/api?x=1");
  Http::Uri& uri = simple;
  uri.SetScheme("http");
  uri.SetAuthority({"ann", "pw", "host", 80});
  uri.SetPath({"/p", "d", "n", "e", "x"});
  uri.SetQuery("q=1");
  uri.SetFragment("top");
  EXPECT_EQ(uri.GetScheme(), "http");
  EXPECT_EQ(uri.GetAuthority().user, "ann");
  EXPECT_EQ(uri.GetAuthority().password, "pw");
  EXPECT_EQ(uri.GetAuthority().host, "host");
  EXPECT_EQ(uri.GetAuthority().port, 80u);
  EXPECT_EQ(uri.GetPath().parameters, "x");
  EXPECT_EQ(uri.GetQuery(), "q=1");
  EXPECT_EQ(uri.GetFragment(), "top");
  // The query object holds nothing.
  uri.GetQueryObject().Add("a", "1");
  EXPECT_EQ(uri.GetQueryObject().Size(), 0u);
  EXPECT_EQ(static_cast<const Http::Uri&>(uri).GetQueryObject().Count("a"), 0u);
}

}  // namespace
