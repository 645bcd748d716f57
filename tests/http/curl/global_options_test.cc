/*
 * Checks how TLS, proxy and time-out settings travel from their sources to a libcurl handle. Most
 * tests fill a GlobalOptions and pass it to ApplyGlobalOptions with a recording sink in place of
 * the handle, which keeps the options as text such as "TIMEOUT=7". The CA provider tests follow
 * the certificate cache inside the options object, also across threads. The registry tests write
 * values under a temporary root, apply them and read the result back through the getters.
 */
#include "http/curl/global_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/registry/registry_test_util.h"
#include "http/curl/curl_options_impl.h"
#include "http/http_test_util.h"
#include "support/captured_log.h"
#include "support/recording_option_sink.h"

namespace {

using Http::Curl::GlobalOptions;

using RecordingSink = test_support::RecordingOptionSink;

// Returns the options in the order they were set, and callers compare the whole list. A new,
// missing or moved option therefore fails the tests that use it.
std::vector<std::string> Applied(GlobalOptions& options) {
  RecordingSink sink;
  Http::Curl::ApplyGlobalOptions(options, sink);
  return sink.lines;
}

TEST(GlobalOptions, DefaultsVerifyPeerAndHostAndKeepTheEnvironmentsProxyOut) {
  GlobalOptions options;
  // The empty PROXY is set on purpose: libcurl reads proxy environment variables when the option
  // is left out, and an empty string turns that off.
  EXPECT_EQ(Applied(options),
            (std::vector<std::string>{"SSL_VERIFYPEER=1", "SSL_VERIFYHOST=2",
                                      "PROXY=", "NOSIGNAL=1", "CONNECTTIMEOUT=20", "TIMEOUT=120",
                                      "FOLLOWLOCATION=1", "MAXREDIRS=10"}));
}

TEST(GlobalOptions, EverySettingReachesTheHandle) {
  GlobalOptions options;
  options.SetCaFile("/etc/my-ca.pem");
  options.SetPinnedPublicKey("sha256//AAAA");
  options.SetVerifyHost(0);
  options.SetVerifyPeer(0);
  options.SetTimeout(7);
  options.SetDefaultProtocol("https");
  options.SetProxySettings({"proxy", 8080, "user", "pw"});
  EXPECT_EQ(
      Applied(options),
      (std::vector<std::string>{
          "DEFAULT_PROTOCOL=https", "SSL_VERIFYPEER=0", "SSL_VERIFYHOST=0", "CAINFO=/etc/my-ca.pem",
          "PINNEDPUBLICKEY=sha256//AAAA", "PROXY=proxy:8080", "PROXYUSERNAME=user",
          "PROXYPASSWORD=pw", "PROXYAUTH=1", "NOPROXY=localhost,127.0.0.1,::1", "NOSIGNAL=1",
          "CONNECTTIMEOUT=20", "TIMEOUT=7", "FOLLOWLOCATION=1", "MAXREDIRS=10"}));
}

TEST(GlobalOptions, AnyNonZeroVerifyHostChecksTheName) {
  GlobalOptions options;
  // 2 is libcurl's value for a full name check, so 5 has to be mapped to it and not handed on.
  options.SetVerifyHost(5);
  RecordingSink sink;
  Http::Curl::ApplyGlobalOptions(options, sink);
  EXPECT_TRUE(sink.Has("SSL_VERIFYHOST=2"));
}

TEST(GlobalOptions, ProxyWithoutLoginSendsNoCredentials) {
  GlobalOptions options;
  options.SetProxy("proxy", 3128, "", "");
  RecordingSink sink;
  Http::Curl::ApplyGlobalOptions(options, sink);
  // The user name and password are set to null, not left out, and no authentication method is
  // chosen.
  EXPECT_TRUE(sink.Has("PROXYUSERNAME=null"));
  EXPECT_TRUE(sink.Has("PROXYPASSWORD=null"));
  EXPECT_FALSE(sink.HasOption("PROXYAUTH"));
}

TEST(GlobalOptions, EmptyProxyHostKeepsTheCredentialsButSetsNoProxy) {
  GlobalOptions options;
  options.SetProxy("", 8080, "user", "pw");
  // Without a host the port is dropped as well, so the proxy is empty and not ":8080". The stored
  // login then has no effect on the handle.
  EXPECT_EQ(options.Proxy(), "");
  EXPECT_EQ(options.ProxyLogin(), "user");
  RecordingSink sink;
  Http::Curl::ApplyGlobalOptions(options, sink);
  EXPECT_FALSE(sink.HasOption("PROXYUSERNAME"));
  EXPECT_TRUE(sink.Has("PROXY="));
}

TEST(GlobalOptions, ProviderReplacesTheCaFileAndLoadsOnce) {
  GlobalOptions options;
  options.SetCaFile("/etc/my-ca.pem");
  int calls = 0;
  options.SetCaProvider([&calls] {
    ++calls;
    return Http::Curl::CaList(2);
  });
  RecordingSink first;
  Http::Curl::ApplyGlobalOptions(options, first);
  RecordingSink second;
  Http::Curl::ApplyGlobalOptions(options, second);
  // The first request fills the cache and the second takes the list from there.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(first.Has("SSL_CTX_FUNCTION"));
  EXPECT_FALSE(first.HasOption("CAINFO"));
  // The options object itself is the callback's data pointer, so it has to outlive each handle it
  // was applied to.
  EXPECT_EQ(first.data, &options);
  ASSERT_NE(options.CachedCertificates(), nullptr);
  EXPECT_EQ(options.CachedCertificates()->size(), 2u);
  // Installed again, it is loaded again; removed, the CA file is back.
  options.SetCaProvider([&calls] { return Http::Curl::CaList(++calls); });
  Http::Curl::ApplyGlobalOptions(options, second);
  EXPECT_EQ(calls, 2);
  options.SetCaProvider({});
  RecordingSink third;
  Http::Curl::ApplyGlobalOptions(options, third);
  EXPECT_TRUE(third.Has("CAINFO=/etc/my-ca.pem"));
}

TEST(GlobalOptions, FailingProviderIsCalledAgainByTheNextRequest) {
  GlobalOptions options;
  int calls = 0;
  options.SetCaProvider([&calls]() -> Http::Curl::CaList {
    if (++calls == 1) throw Common::Error(0x247FFFF, "no store", MV_ERROR_SITE("Provider"));
    return {};
  });
  RecordingSink sink;
  const Common::Error error =
      HttpTest::Thrown([&] { Http::Curl::ApplyGlobalOptions(options, sink); });
  EXPECT_EQ(HttpTest::Utf8(error.Message()), "no store");
  // A failure leaves the cache null, which makes the next request try again. An empty list, as the
  // second call returns, counts as loaded and is cached.
  EXPECT_EQ(options.CachedCertificates(), nullptr);
  Http::Curl::ApplyGlobalOptions(options, sink);
  EXPECT_EQ(calls, 2);
  ASSERT_NE(options.CachedCertificates(), nullptr);
  EXPECT_TRUE(options.CachedCertificates()->empty());
}

TEST(GlobalOptions, ConcurrentFirstRequestsCallTheProviderOnce) {
  GlobalOptions options;
  std::atomic<int> calls{0};
  options.SetCaProvider([&calls] {
    ++calls;
    // Holds the first call open so that the other threads arrive while the list is still loading;
    // they have to wait for it and not start a load of their own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Http::Curl::CaList(1);
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&options] {
      RecordingSink sink;
      Http::Curl::ApplyGlobalOptions(options, sink);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST(SslContextCallback, NotReadyWithoutCertificates) {
  GlobalOptions options;
  // The handle and the context are null, so the callback has to find the certificates missing
  // before it touches either.
  EXPECT_EQ(Http::Curl::SslContextCallback(nullptr, nullptr, &options), CURLE_ABORTED_BY_CALLBACK);
}

const Common::String kCurlOptions = u"SOFTWARE\\Tolvane\\KeepAndMend\\Settings\\CurlOptions";

// Returns the write's error, which is false on success; hence the ASSERT_FALSE around the calls.
Common::Error WriteNumber(const char16_t* name, std::uint32_t value) {
  return Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kCurlOptions, name,
                                    Common::RegValueData(value));
}

TEST(RegistrySslOptions, DefaultsWhenTheKeyIsMissing) {
  RegTest::ScopedRegistryRoot root;
  test_support::CapturedLog log;
  GlobalOptions options;
  // Values other than the defaults are set first, so the checks below show that a missing key
  // resets them and does not leave them alone.
  options.SetCaFile("/was/set");
  options.SetVerifyHost(0);
  options.SetVerifyPeer(0);
  Http::Curl::ApplyRegistrySslOptions(options);
  EXPECT_EQ(options.CaFile(), "");
  EXPECT_EQ(options.VerifyHost(), 2);
  EXPECT_EQ(options.VerifyPeer(), 1);
  EXPECT_EQ(log.Text(), "");
}

TEST(RegistrySslOptions, AdministratorsValuesWithAWarningPerCheckTurnedOff) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_FALSE(RegTest::WriteString(kCurlOptions, u"CACertificatesLocation", u"/etc/corp-ca.pem"));
  ASSERT_FALSE(WriteNumber(u"VerifyHost", 0));
  ASSERT_FALSE(WriteNumber(u"VerifyPeer", 0));
  test_support::CapturedLog log;
  GlobalOptions options;
  Http::Curl::ApplyRegistrySslOptions(options);
  EXPECT_EQ(options.CaFile(), "/etc/corp-ca.pem");
  EXPECT_EQ(options.VerifyHost(), 0);
  EXPECT_EQ(options.VerifyPeer(), 0);
  const std::string text = log.Text();
  EXPECT_NE(text.find(":TLS host name verification is turned off by the registry value "
                      "VerifyHost\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(":TLS peer verification is turned off by the registry value VerifyPeer\n"),
            std::string::npos);
  EXPECT_EQ(Http::Curl::GetCACertificatesLocation(), "/etc/corp-ca.pem");
}

TEST(RegistrySslOptions, ValueOfAnotherKindCountsAsMissing) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_FALSE(RegTest::WriteString(kCurlOptions, u"VerifyHost", u"0"));
  ASSERT_FALSE(WriteNumber(u"VerifyPeer", 7));
  GlobalOptions options;
  Http::Curl::ApplyRegistrySslOptions(options);
  // VerifyHost was written as a string, so its "0" is ignored and the check stays on. VerifyPeer
  // has the right kind and is taken over as it is, even though 7 is neither 0 nor 1.
  EXPECT_EQ(options.VerifyHost(), 2);
  EXPECT_EQ(options.VerifyPeer(), 7);
}

TEST(GlobalOptions, StoredProxyAppliesOnlyWhenEnabled) {
  RegTest::ScopedRegistryRoot root;
  GlobalOptions options;
  options.SetProxy("mine", 1, "", "");
  // Nothing is stored yet, so the proxy set by hand stays.
  options.ApplyStoredProxy();
  EXPECT_EQ(options.Proxy(), "mine:1");
  const Common::String key = u"Software\\Tolvane\\Global\\HttpProxy";
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, key, u"Enabled",
                                          Common::RegValueData(std::uint32_t{1})));
  ASSERT_FALSE(RegTest::WriteString(key, u"Host", u"stored"));
  ASSERT_FALSE(RegTest::WriteString(key, u"Login", u"u"));
  options.ApplyStoredProxy();
  // No port was stored, so 80 is used; the stored host replaces the earlier proxy together with
  // its port.
  EXPECT_EQ(options.Proxy(), "stored:80");
  EXPECT_EQ(options.ProxyLogin(), "u");
}

}  // namespace
