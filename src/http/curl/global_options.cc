/*
 * Turns one shared options object into libcurl settings for a request. ApplyGlobalOptions first
 * loads a pending CA provider, then has PolicyOf copy the options into a TransferPolicy, which
 * ApplyTransferPolicy writes to the sink; protocol and redirect settings go there directly. The
 * certificates themselves do not travel with the policy: it carries a pointer to the options, and
 * the TLS-context callback later reads the cached list through it. Only the provider, its state
 * and the cache are guarded here, so the plain settings must be in place before threads share the
 * object.
 */
#include "http/curl/global_options.h"

#include <limits>

#include "http/curl/curl_options_impl.h"
#include "http/proxy/http_proxy_store.h"

namespace Http::Curl {
namespace {

// Redirects are followed, but not without end.
constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kTransferTimeoutSeconds = 120;
// The longest time-out libcurl takes in seconds: it counts in milliseconds in an int.
constexpr std::int64_t kLongestTimeoutSeconds = std::numeric_limits<int>::max() / 1000;

// The options' TLS checks and trust, their proxy (none when they name none: libcurl must
// not take one from the environment) and the transport's time-outs.
TransferPolicy PolicyOf(GlobalOptions& options, bool provider) {
  TransferPolicy policy = TransportTimeouts(options.Timeout());
  policy.verifyPeer = static_cast<long>(options.VerifyPeer());
  policy.verifyHost = options.VerifyHost() != 0;
  if (provider) {
    // A raw pointer that owns nothing: the options object must outlive the transfer. An installed
    // provider wins over a CA file.
    policy.caCertificates = &options;
  } else {
    policy.caFile = options.CaFile();
  }
  policy.pinnedPublicKey = options.PinnedPublicKey();
  policy.proxy = options.Proxy();
  if (!options.Proxy().empty()) {
    policy.proxyCredentials = ProxyCredentials{options.ProxyLogin(), options.ProxyPassword()};
    policy.localHostsBypassProxy = true;
  }
  return policy;
}

}  // namespace

void GlobalOptions::SetCaProvider(CaProvider provider) {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  const bool installed = static_cast<bool>(provider);
  provider_ = std::move(provider);
  // Set after the provider, and pending even if an earlier one was loaded, so the next load
  // replaces the old cache.
  providerState_.store(installed ? kProviderPending : kNoProvider, std::memory_order_seq_cst);
}

void GlobalOptions::SetProxy(const std::string& host, std::uint16_t port, std::string login,
                             std::string password) {
  proxy_ = host.empty() ? std::string() : host + ":" + std::to_string(port);
  proxyLogin_ = std::move(login);
  proxyPassword_ = std::move(password);
}

void GlobalOptions::SetProxySettings(const HttpProxySettings& proxy) {
  SetProxy(proxy.host, static_cast<std::uint16_t>(proxy.port), proxy.login, proxy.password);
}

void GlobalOptions::ApplyStoredProxy() {
  HttpProxySettings stored;
  if (LoadHttpProxySettings(stored)) SetProxySettings(stored);
}

std::int64_t GlobalOptions::LoadCaProvider() {
  const std::int64_t state = providerState_.load(std::memory_order_seq_cst);
  if (state != kProviderPending) return state;
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  // Another thread may have finished the load while this one waited for the lock. The waiter still
  // returns pending, its state on entry, which callers can tell from kNoProvider.
  if (providerState_.load(std::memory_order_seq_cst) != kProviderPending) return state;
  auto loaded = std::make_shared<const CaList>(provider_());
  {
    // A lock of its own, so that readers of the cache wait for the pointer swap and not for a slow
    // provider.
    std::lock_guard<std::mutex> cache(cacheLock_);
    cache_ = std::move(loaded);
  }
  // Stored last: whoever sees the loaded state finds the cache already filled.
  providerState_.store(kProviderLoaded, std::memory_order_seq_cst);
  return state;
}

std::shared_ptr<const CaList> GlobalOptions::CachedCertificates() const {
  std::lock_guard<std::mutex> cache(cacheLock_);
  return cache_;
}

TransferPolicy TransportTimeouts(std::int64_t seconds) {
  TransferPolicy policy;
  policy.connectTimeoutSeconds = kConnectTimeoutSeconds;
  // 2147483 seconds is the largest value passed on; 2147484, 0 and negative values all become 120.
  const bool usable = seconds > 0 && seconds <= kLongestTimeoutSeconds;
  policy.timeoutSeconds = usable ? static_cast<long>(seconds) : kTransferTimeoutSeconds;
  return policy;
}

void ApplyGlobalOptions(GlobalOptions& options, OptionSink& sink) {
  // Runs before any option is set, so a provider that throws leaves the sink untouched.
  const bool provider = options.LoadCaProvider() != GlobalOptions::kNoProvider;
  if (!options.DefaultProtocol().empty()) {
    sink.Text(CURLOPT_DEFAULT_PROTOCOL, options.DefaultProtocol().c_str());
  }
  ApplyTransferPolicy(PolicyOf(options, provider), sink);
  sink.Long(CURLOPT_FOLLOWLOCATION, 1);
  sink.Long(CURLOPT_MAXREDIRS, kMaxRedirects);
  if (options.CookieEngine()) sink.Text(CURLOPT_COOKIEFILE, "");
}

}  // namespace Http::Curl
