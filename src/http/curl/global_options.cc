#include "http/curl/global_options.h"

#include "http/curl/curl_options_impl.h"
#include "http/proxy/http_proxy_store.h"

namespace Http::Curl {
namespace {

// Requests to the machine itself never go through the configured proxy.
constexpr const char* kNoProxyHosts = "localhost,127.0.0.1,::1";
// Redirects are followed, but not without end.
constexpr long kMaxRedirects = 10;

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void GlobalOptions::SetCaProvider(CaProvider provider) {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  const bool installed = static_cast<bool>(provider);
  provider_ = std::move(provider);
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
  if (providerState_.load(std::memory_order_seq_cst) != kProviderPending) return state;
  auto loaded = std::make_shared<const CaList>(provider_());
  {
    std::lock_guard<std::mutex> cache(cacheLock_);
    cache_ = std::move(loaded);
  }
  providerState_.store(kProviderLoaded, std::memory_order_seq_cst);
  return state;
}

std::shared_ptr<const CaList> GlobalOptions::CachedCertificates() const {
  std::lock_guard<std::mutex> cache(cacheLock_);
  return cache_;
}

void HandleSink::Long(CURLoption option, long value) { curl_easy_setopt(handle_, option, value); }

void HandleSink::Text(CURLoption option, const char* value) {
  curl_easy_setopt(handle_, option, value);
}

void HandleSink::SslContext(GlobalOptions* options) {
  curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &SslContextCallback);
  curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, static_cast<void*>(options));
}

void ApplyGlobalOptions(GlobalOptions& options, OptionSink& sink) {
  const std::int64_t state = options.LoadCaProvider();
  sink.Long(CURLOPT_SSL_VERIFYPEER, static_cast<long>(options.VerifyPeer()));
  sink.Long(CURLOPT_SSL_VERIFYHOST, options.VerifyHost() != 0 ? 2L : 0L);
  if (!options.DefaultProtocol().empty()) {
    sink.Text(CURLOPT_DEFAULT_PROTOCOL, options.DefaultProtocol().c_str());
  }
  if (state == GlobalOptions::kNoProvider) {
    if (!options.CaFile().empty()) sink.Text(CURLOPT_CAINFO, options.CaFile().c_str());
  } else {
    sink.SslContext(&options);
  }
  if (!options.PinnedPublicKey().empty()) {
    sink.Text(CURLOPT_PINNEDPUBLICKEY, options.PinnedPublicKey().c_str());
  }
  if (options.Timeout() != 0) sink.Long(CURLOPT_TIMEOUT, static_cast<long>(options.Timeout()));
  sink.Long(CURLOPT_FOLLOWLOCATION, 1);
  sink.Long(CURLOPT_MAXREDIRS, kMaxRedirects);
  // An empty proxy keeps libcurl from taking one from the environment.
  sink.Text(CURLOPT_PROXY, "");
  if (!options.Proxy().empty()) {
    sink.Text(CURLOPT_PROXY, options.Proxy().c_str());
    sink.Text(CURLOPT_PROXYUSERNAME, OrNull(options.ProxyLogin()));
    sink.Text(CURLOPT_PROXYPASSWORD, OrNull(options.ProxyPassword()));
    if (!options.ProxyLogin().empty()) sink.Long(CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    sink.Text(CURLOPT_NOPROXY, kNoProxyHosts);
  }
  if (options.CookieEngine()) sink.Text(CURLOPT_COOKIEFILE, "");
}

}  // namespace Http::Curl
