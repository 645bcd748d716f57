/*
 * Drives the C interface from outside: home path, process settings, HTTP requests and responses,
 * proxy records and key pairs. Calls report failure through a returned error record, null meaning
 * success, and results come back through out pointers or visitor callbacks. CodeOf reduces such a
 * record to its number and ReadProxy does the same for a whole proxy read, so that tables of cases
 * can compare plain values. The proxy tests take two routes: a null client handle works on
 * configuration files below the home, while a real handle passes the call to its client. Whatever
 * a call hands out is released by the test through the matching free function or an owning
 * wrapper.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "agentcore/capi/copy_out.h"
#include "agentcore/capi/osk.h"
#include "agentcore/client/client.h"
#include "agentcore/config/config_parser.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/error/error_record.h"
#include "support/agent_home.h"
#include "support/osk_log_capture.h"
#include "support/osk_settings.h"
#include "support/osk_stub_client.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using Owned = Osk::OwnedError;

// Takes ownership of the record, so a call can be checked in one expression without leaking its
// error. A null record, which means success, gives 0; a test that expects code 1 therefore also
// fails when the call succeeds.
std::uint32_t CodeOf(osk_error_t* error) {
  const Owned owned(error);
  return owned ? owned->code : 0;
}

TEST(OskGetHomePath, ShortBufferGivesCode11AndOneErrorLine) {
  // The expected path below is the default used when OSTREL_HOME is not set, so a value from the
  // surrounding environment must not reach the call.
  test_support::ScopedEnv env("OSTREL_HOME", std::nullopt);
  test_support::OskLogCapture log;
  char buffer[64] = "untouched";
  std::size_t needed = 0;
  const Owned error(osk_get_home_path(buffer, 1, &needed));
  // The fatal form is needed here because the next lines dereference the record.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, 11u);
  EXPECT_STREQ(error->message, "Passed buffer is too small");
  // "/opt/tolvane" has 12 characters and the terminating zero makes 13. The size is stored
  // although the call fails, so a caller can allocate that much and ask again; the buffer itself
  // stays as it was.
  EXPECT_EQ(needed, 13u);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("level=err; message=osk error: ")));
  EXPECT_EQ(osk_get_home_path(buffer, sizeof buffer, &needed), nullptr);
  EXPECT_STREQ(buffer, "/opt/tolvane");
  // Both pointers are required: a null buffer gives code 1 even with a size of 100, and so does a
  // missing place for the needed size.
  EXPECT_EQ(CodeOf(osk_get_home_path(nullptr, 100, &needed)), 1u);
  EXPECT_EQ(CodeOf(osk_get_home_path(buffer, 100, nullptr)), 1u);
}

// The needed size counts the terminating zero and is stored before the size check can throw. Eight
// characters need 9 bytes and fail in the 8-byte buffer, while seven need exactly 8 and fit.
TEST(CopyStringOut, NeededSizeFirstThenTheCopy) {
  char buffer[8] = "keep";
  std::size_t needed = 0;
  EXPECT_THROW(Osk::CopyStringOut("abcdefgh", buffer, sizeof buffer, &needed),
               Osk::OskErrorException);
  EXPECT_EQ(needed, 9u);
  EXPECT_STREQ(buffer, "keep");
  Osk::CopyStringOut("abcdefg", buffer, sizeof buffer, &needed);
  EXPECT_STREQ(buffer, "abcdefg");
  // The exception is caught by hand because its code is compared too, which EXPECT_THROW alone
  // would not do.
  try {
    Osk::CopyStringOut("a", nullptr, 10, &needed);
    FAIL() << "copied into nothing";
  } catch (const Osk::OskErrorException& e) {
    EXPECT_EQ(e.Code(), 1u);
  }
}

TEST(OskSettings, SettersReplaceTheProcessSettings) {
  // The setters change state shared by the whole process, so it is guarded before the first of
  // them runs; a changed home path or timeout would otherwise reach later tests.
  test_support::ScopedOskSettings keep;
  EXPECT_EQ(osk_set_home_path("/srv/core/"), nullptr);
  EXPECT_EQ(osk_set_unit_name("enlister_tool"), nullptr);
  EXPECT_EQ(osk_set_default_http_timeout(60000), nullptr);
  // Held by reference, so the checks further down see what later setter calls store without
  // fetching the settings again.
  const Osk::OskGlobalSettings& settings = Osk::GlobalSettings();
  // The trailing slash is stored as given; the setter does not normalise the path.
  EXPECT_EQ(settings.homePath, "/srv/core/");
  EXPECT_EQ(settings.unitName, "enlister_tool");
  EXPECT_EQ(settings.defaultRequestTimeoutMs, 60000);
  EXPECT_EQ(CodeOf(osk_set_home_path(nullptr)), 1u);
  EXPECT_EQ(CodeOf(osk_set_unit_name(nullptr)), 1u);
  auto decide = [](const osk_error_t* error, std::uint32_t, void*) -> osk_bool_t {
    return error->code == 3;
  };
  int context = 0;
  // 4294967295 is the largest 32-bit unsigned value and must come through unchanged, neither
  // narrowed nor turned negative.
  EXPECT_EQ(osk_set_reconnect_policy(4294967295u, decide, &context), nullptr);
  EXPECT_EQ(settings.reconnectPolicy.timeLimitMs, 4294967295u);
  EXPECT_EQ(settings.reconnectPolicy.context, &context);
  const Owned connection(osk_error_new(3));
  // Calling the stored pointer proves that it is the function passed in: the record has code 3,
  // for which decide returns true, that is 1.
  EXPECT_EQ(settings.reconnectPolicy.callback(connection.get(), 10, &context), 1);
  // A zero limit with no callback is accepted and clears the policy, unlike the null texts above,
  // which are refused.
  EXPECT_EQ(osk_set_reconnect_policy(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(settings.reconnectPolicy.timeLimitMs, 0u);
  EXPECT_FALSE(settings.reconnectPolicy.callback);
}

TEST(OskHttpRequest, MadeWithACopyOfTheBodyAndChangedByItsSetters) {
  osk_http_request_t* request = nullptr;
  // The zero in the middle shows that the length argument rules: a body copied as a C string would
  // end after "a".
  const char body[] = {'a', '\0', 'b'};
  ASSERT_EQ(osk_http_request_new("PUT", "/api/agent/v1/env", body, 3, &request), nullptr);
  EXPECT_EQ(request->method, "PUT");
  EXPECT_EQ(request->path, "/api/agent/v1/env");
  EXPECT_EQ(request->body, std::string(body, 3));
  EXPECT_EQ(osk_http_request_add_header(request, "X-Unit-Name", "installer"), nullptr);
  // An empty value still yields a header line, "Expect: ", and that line counts as present, so
  // LacksExpect turns false below.
  EXPECT_EQ(osk_http_request_add_header(request, "Expect", ""), nullptr);
  EXPECT_THAT(request->headerLines, ElementsAre("X-Unit-Name: installer", "Expect: "));
  EXPECT_TRUE(request->LacksAuthorization());
  EXPECT_FALSE(request->LacksExpect());
  EXPECT_EQ(osk_http_request_set_timeout(request, 2500), nullptr);
  EXPECT_EQ(request->timeoutMs, 2500);
  auto decide = [](const osk_error_t*, std::uint32_t, void*) -> osk_bool_t { return 1; };
  // The request serves as its own context here merely to have a distinct address to compare; the
  // pointer is stored untouched.
  EXPECT_EQ(osk_http_request_set_retry_policy(request, 9000, decide, request), nullptr);
  EXPECT_EQ(request->retryPolicy.timeLimitMs, 9000u);
  EXPECT_TRUE(request->retryPolicy.callback);
  EXPECT_EQ(request->retryPolicy.context, request);
  auto cancel = [](int64_t, int64_t, int64_t, int64_t, osk_bool_t* flag, void*) { *flag = 1; };
  EXPECT_EQ(osk_http_request_set_cancel_callback(request, cancel, nullptr), nullptr);
  // The plus sign converts the lambda, which captures nothing, to a plain function pointer, the
  // type the field is compared as.
  EXPECT_EQ(request->cancelCallback, +cancel);
  EXPECT_FALSE(request->overSocket);
  EXPECT_EQ(osk_http_request_free(request), nullptr);
  // The first request is already freed, so its pointer is stale until this call overwrites it. A
  // null body is allowed when the length is 0, whereas a null body with length 5 is refused in the
  // next test.
  ASSERT_EQ(osk_http_request_new("GET", "/", nullptr, 0, &request), nullptr);
  EXPECT_EQ(request->body, "");
  osk_http_request_free(request);
}

TEST(OskHttpRequest, AbsentRequiredArgumentsGiveCode1) {
  osk_http_request_t* request = nullptr;
  // The calls run while the table is built, and each entry keeps just the code, so the loop can
  // name the case that failed. The status, headers and body entries pass null for the response and
  // for the outputs alike.
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {"no method", CodeOf(osk_http_request_new(nullptr, "/", nullptr, 0, &request))},
      {"no path", CodeOf(osk_http_request_new("GET", nullptr, nullptr, 0, &request))},
      {"no out", CodeOf(osk_http_request_new("GET", "/", nullptr, 0, nullptr))},
      {"no body bytes", CodeOf(osk_http_request_new("POST", "/", nullptr, 5, &request))},
      {"free", CodeOf(osk_http_request_free(nullptr))},
      {"header", CodeOf(osk_http_request_add_header(nullptr, "a", "b"))},
      {"retry", CodeOf(osk_http_request_set_retry_policy(nullptr, 1, nullptr, nullptr))},
      {"timeout", CodeOf(osk_http_request_set_timeout(nullptr, 1))},
      {"cancel", CodeOf(osk_http_request_set_cancel_callback(nullptr, nullptr, nullptr))},
      {"response free", CodeOf(osk_http_response_free(nullptr))},
      {"status", CodeOf(osk_http_response_get_status(nullptr, nullptr))},
      {"headers", CodeOf(osk_http_response_get_headers(nullptr, nullptr, nullptr))},
      {"body", CodeOf(osk_http_response_get_body(nullptr, nullptr, nullptr))},
      {"key pair", CodeOf(osk_key_pair_free(nullptr))},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(code, 1u) << name;
  // None of the refused constructions stored a request, so there is nothing to free.
  EXPECT_EQ(request, nullptr);
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Matches the visitor signature; the context must point to a Headers vector. The strings are built
// from the two pointers at once, so the vector does not depend on the response's memory.
void CollectHeader(const char* name, const char* value, void* context) {
  static_cast<Headers*>(context)->emplace_back(name, value);
}

// A line is split at its first colon, so "Ratio: a:b" gives the value "a:b". Spaces and tabs
// before the value are dropped but trailing ones stay, as in "v a l ". The status line has no
// colon, and "Empty:" and "Blank:" have nothing left after trimming, so none of them is visited.
TEST(OskHttpResponse, TheHeaderVisitorSkipsLinesWithoutColonOrValue) {
  // Built directly rather than received from a server, to control each header line;
  // osk_http_response_free releases it at the end.
  auto* response = new Osk::OskResponse;
  response->status = 201;
  response->body = std::string("x\0y", 3);
  response->headerLines = {"HTTP/1.1 201 Created",
                           "Content-Type: application/json",
                           "Empty:",
                           "Blank: \t",
                           "Name:value",
                           "Spaced: \t v a l ",
                           "Ratio: a:b",
                           ""};
  Headers headers;
  EXPECT_EQ(osk_http_response_get_headers(response, CollectHeader, &headers), nullptr);
  EXPECT_EQ(headers, (Headers{{"Content-Type", "application/json"},
                              {"Name", "value"},
                              {"Spaced", "v a l "},
                              {"Ratio", "a:b"}}));
  std::int32_t status = 0;
  EXPECT_EQ(osk_http_response_get_status(response, &status), nullptr);
  EXPECT_EQ(status, 201);
  std::string body;
  auto collect = [](const void* data, size_t length, void* context) {
    // Assigning with the length keeps the zero byte inside "x\0y"; without it the text would stop
    // after "x".
    static_cast<std::string*>(context)->assign(static_cast<const char*>(data), length);
  };
  EXPECT_EQ(osk_http_response_get_body(response, collect, &body), nullptr);
  EXPECT_EQ(body, std::string("x\0y", 3));
  EXPECT_EQ(osk_http_response_free(response), nullptr);
}

// The record and its texts share one allocation, which is why a single free call releases
// everything. Null arguments become empty texts, so readers need no null checks on the fields.
TEST(OskHttpProxy, OneBlockWithThreeTexts) {
  osk_http_proxy_t* empty = osk_http_proxy_new(nullptr, nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->http, "");
  EXPECT_STREQ(empty->https, "");
  EXPECT_STREQ(empty->no_proxy, "");
  osk_http_proxy_free(empty);
  osk_http_proxy_t* proxy = osk_http_proxy_new("h:1", "s:2", "a,b");
  const char* block = reinterpret_cast<const char*>(proxy);
  EXPECT_EQ(proxy->http, block + sizeof(osk_http_proxy_t));
  // "h:1" takes 3 characters and its zero, so the next text begins 4 bytes on; "s:2" has the same
  // length.
  EXPECT_EQ(proxy->https, proxy->http + 4);
  EXPECT_EQ(proxy->no_proxy, proxy->https + 4);
  EXPECT_STREQ(proxy->no_proxy, "a,b");
  osk_http_proxy_free(proxy);
  osk_http_proxy_free(nullptr);
}

// Copies of the three texts that outlive the C record; the defaulted comparison lets EXPECT_EQ
// compare them inside a pair.
struct ProxyTexts {
  std::string http, https, noProxy;
  bool operator==(const ProxyTexts&) const = default;
};

// The proxy the C interface reads without a client; the code of a failure.
std::pair<ProxyTexts, std::uint32_t> ReadProxy() {
  osk_http_proxy_t* proxy = nullptr;
  const Owned error(osk_client_get_proxy(nullptr, &proxy));
  if (error) return {{}, error->code};
  // The texts must be copied before the free on the next line, since they lie inside the block it
  // releases.
  ProxyTexts texts{proxy->http, proxy->https, proxy->no_proxy};
  osk_http_proxy_free(proxy);
  return {texts, 0};
}

TEST(OskClientProxy, WithoutAClientTheFilesAreWrittenAndReadBack) {
  test_support::AgentHome home;
  // With an empty umask the mode 0600 checked below can only come from the writing code, not from
  // the environment.
  test_support::ScopedUmask umask(0);
  // The list is split at commas: "a,,b," becomes "a", an empty entry and "b", so the inner gap is
  // kept and the empty end is lost. Joined again it reads "a,,b".
  osk_http_proxy_t* proxy = osk_http_proxy_new("http://p:3128", nullptr, "a,,b,");
  EXPECT_EQ(osk_client_set_proxy(nullptr, proxy), nullptr);
  osk_http_proxy_free(proxy);
  const Osk::ConfigHandle file = Osk::LoadOskConfig("http-proxy");
  EXPECT_EQ(Osk::ConfigGetStringList(*file, "no-proxy"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Osk::ConfigGetString(*file, "https-proxy"), "");
  struct stat info;
  ASSERT_EQ(stat(home.File("var/ostrel/http-proxy.yaml").c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission bits, including setuid, setgid and
  // sticky.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(home.Read("etc/ostrel.yaml"), "") << "ostrel.yaml is the service's own";
  EXPECT_EQ(ReadProxy(), std::make_pair(ProxyTexts{"http://p:3128", "", "a,,b"}, 0u));
  EXPECT_EQ(CodeOf(osk_client_set_proxy(nullptr, nullptr)), 1u);
  EXPECT_EQ(CodeOf(osk_client_get_proxy(nullptr, nullptr)), 1u);
}

TEST(OskClientProxy, WithoutAClientReadsFallBackToOstrelYaml) {
  struct Case {
    const char* name;
    const char* proxyFile;   // null: no http-proxy.yaml
    const char* ostrelFile;  // null: no etc/ostrel.yaml
    ProxyTexts texts;
    std::uint32_t code;
  };
  // The fallback works key by key. In "both" the proxy file lacks http-proxy, so h comes from env,
  // while its own https-proxy and no-proxy win over the ones there. A key found in neither place
  // reads as empty, but with no file at all the read fails with 17. Unparsable YAML gives 6 and a
  // value of the wrong kind 7.
  const Case cases[] = {
      {"only ostrel.yaml", nullptr, "env:\n  http-proxy: http://e:1\n", {"http://e:1", "", ""}, 0},
      {"both",
       "https-proxy: s\nno-proxy: [x, y]\n",
       "env: {http-proxy: h, https-proxy: no, no-proxy: z}\n",
       {"h", "s", "x,y"},
       0},
      {"neither", nullptr, nullptr, {}, 17},
      {"damaged file", "http-proxy: [unclosed\n", nullptr, {}, 6},
      {"a map where a text belongs", "http-proxy: {a: b}\n", nullptr, {}, 7},
      {"a text where the list belongs", "no-proxy: x\n", nullptr, {}, 7},
  };
  for (const Case& c : cases) {
    // Made anew for each case, since files left from "both" would keep "neither" from failing.
    test_support::AgentHome home;
    if (c.proxyFile != nullptr) home.Write("var/ostrel/http-proxy.yaml", c.proxyFile);
    if (c.ostrelFile != nullptr) home.Write("etc/ostrel.yaml", c.ostrelFile);
    EXPECT_EQ(ReadProxy(), std::make_pair(c.texts, c.code)) << c.name;
  }
}

TEST(OskClientProxy, NeitherFileGivesCode17WithItsMessage) {
  test_support::AgentHome home;
  test_support::OskLogCapture log;
  osk_http_proxy_t* proxy = nullptr;
  const Owned error(osk_client_get_proxy(nullptr, &proxy));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, 17u);
  EXPECT_STREQ(error->message,
               "proxy configuration not found: neither 'http-proxy' nor 'ostrel' configuration "
               "is available");
  // A failed read leaves the out pointer null, so the caller has no record to free.
  EXPECT_EQ(proxy, nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(OskClientProxy, AWriteIntoADamagedFileGivesCode6) {
  test_support::AgentHome home;
  home.Write("var/ostrel/http-proxy.yaml", "http-proxy: [unclosed\n");
  osk_http_proxy_t* proxy = osk_http_proxy_new("h", "s", "");
  // The write loads the existing file first, so broken YAML stops it before anything is stored and
  // the old text survives. The record passed in remains the caller's, also after a failure.
  const Owned error(osk_client_set_proxy(nullptr, proxy));
  osk_http_proxy_free(proxy);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, 6u);
  EXPECT_THAT(error->message, StartsWith("Failed to parse config at '"));
  EXPECT_EQ(home.Read("var/ostrel/http-proxy.yaml"), "http-proxy: [unclosed\n");
}

// A client that answers with fixed settings, or fails.
class FakeClient : public test_support::OskStubClient {
 public:
  explicit FakeClient(bool fail) : fail_(fail) {}
  Osk::ProxyRecord GetProxyConfig() override {
    // The two failures differ in type on purpose: this exception carries its own code, which the C
    // call passes on as 14, while the plain runtime_error in the setter has none and comes out as
    // 7.
    if (fail_) throw Osk::OskErrorException(14, "ostrel is not registered");
    return Osk::ProxyRecord(osk_http_proxy_new("from", "the", "client"));
  }
  void SetProxyConfig(const osk_http_proxy_t& proxy) override {
    if (fail_) throw std::runtime_error("refused");
    stored_ = proxy.http;
  }
  std::string stored_;

 private:
  bool fail_;
};

TEST(OskClientProxy, WithAHandleTheClientAnswers) {
  test_support::AgentHome home;
  // A handle that holds no client is not the same as a null handle: it gives code 6 and does not
  // fall back to the files.
  osk_client_t empty;
  osk_http_proxy_t* proxy = osk_http_proxy_new("p", "", "");
  EXPECT_EQ(CodeOf(osk_client_get_proxy(&empty, &proxy)), 6u);
  EXPECT_EQ(CodeOf(osk_client_set_proxy(&empty, proxy)), 6u);
  osk_client_t working{std::make_unique<FakeClient>(false)};
  EXPECT_EQ(osk_client_set_proxy(&working, proxy), nullptr);
  EXPECT_EQ(static_cast<FakeClient&>(*working.client).stored_, "p");
  osk_http_proxy_free(proxy);
  // Cleared after the free so that the check below proves the call stored a new record.
  proxy = nullptr;
  EXPECT_EQ(osk_client_get_proxy(&working, &proxy), nullptr);
  ASSERT_NE(proxy, nullptr);
  EXPECT_STREQ(proxy->no_proxy, "client");
  osk_client_t failing{std::make_unique<FakeClient>(true)};
  // The failed read leaves proxy at the record from the working client, which the next call still
  // uses and the last free releases.
  EXPECT_EQ(CodeOf(osk_client_get_proxy(&failing, &proxy)), 14u);
  EXPECT_EQ(CodeOf(osk_client_set_proxy(&failing, proxy)), 7u);
  osk_http_proxy_free(proxy);
  // With a handle, even a successful set leaves the proxy file unwritten; storing is up to the
  // client.
  EXPECT_EQ(home.Read("var/ostrel/http-proxy.yaml"), "");
}

TEST(OskKeyPair, FreeReleasesAPair) {
  const char text[] = "pem";
  // release() gives up the wrapper's ownership, so the C free function is the only one to delete
  // the pair.
  EXPECT_EQ(osk_key_pair_free(Osk::MakeRsaKeyPair(text, 3, text, 3).release()), nullptr);
}

}  // namespace
