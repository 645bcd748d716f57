// Http::Curl::GlobalOptions: what the HTTP transport takes from outside one request: the
// TLS trust (a CA file, or a CA provider whose DER certificates are loaded once and added
// to every TLS context), peer and host-name verification, a pinned public key, the total
// time-out, the response limit, the proxy and the default protocol. A web client makes one,
// configures it before sharing it, and hands it to its transport factory.
//
//   auto options = std::make_shared<Http::Curl::GlobalOptions>();
//   options->SetCaProvider(&Http::Curl::EnumSystemCACertificates);
//   Http::Curl::ApplyRegistrySslOptions(*options);   // an administrator's overrides
//   options->ApplyStoredProxy();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/util/file_io.h"
#include "http/proxy/http_proxy_settings.h"

namespace Http::Curl {

// DER certificates, each one BinaryData.
using CaList = std::vector<FileUtils::BinaryData>;
using CaProvider = std::function<CaList()>;

class GlobalOptions {
 public:
  // Provider states.
  static constexpr std::int64_t kNoProvider = -1;
  static constexpr std::int64_t kProviderPending = 0;
  static constexpr std::int64_t kProviderLoaded = 1;
  // The response limit of a new options object, and of a transport without one.
  static constexpr std::uint64_t kDefaultMaxResponseBytes = 64ull << 20;

  GlobalOptions() = default;
  GlobalOptions(const GlobalOptions&) = delete;
  GlobalOptions& operator=(const GlobalOptions&) = delete;
  virtual ~GlobalOptions() = default;

  // A PEM bundle libcurl reads itself; not used while a CA provider is installed.
  void SetCaFile(std::string path) { caFile_ = std::move(path); }
  void SetPinnedPublicKey(std::string key) { pinnedPublicKey_ = std::move(key); }
  // Not 0: the server's host name must match its certificate (the default).
  void SetVerifyHost(std::int64_t verify) { verifyHost_ = verify; }
  // Passed on as libcurl's peer verification (1, the default: verified).
  void SetVerifyPeer(std::int64_t verify) { verifyPeer_ = verify; }
  // Seconds for the whole transfer; 0 keeps the transport's 120 seconds.
  void SetTimeout(std::int64_t seconds) { timeout_ = seconds; }
  // Bytes of one response (header lines and body) beyond which the transfer is ended
  // with a transport error; far above any answer a service of this system gives.
  void SetMaxResponseBytes(std::uint64_t bytes) { maxResponseBytes_ = bytes; }
  // An empty function removes the provider; a new one is loaded by the next request.
  void SetCaProvider(CaProvider provider);
  // "host:port" when the host is not empty, else no proxy; login and password are kept
  // either way (they are only used with a proxy).
  void SetProxy(const std::string& host, std::uint16_t port, std::string login,
                std::string password);
  void SetProxySettings(const HttpProxySettings& proxy);
  // The proxy stored machine-wide, when one is enabled; otherwise nothing changes.
  void ApplyStoredProxy();
  // The scheme libcurl assumes for an address without one ("https").
  void SetDefaultProtocol(std::string protocol) { defaultProtocol_ = std::move(protocol); }

  const std::string& CaFile() const { return caFile_; }
  const std::string& PinnedPublicKey() const { return pinnedPublicKey_; }
  std::int64_t VerifyHost() const { return verifyHost_; }
  std::int64_t VerifyPeer() const { return verifyPeer_; }
  std::int64_t Timeout() const { return timeout_; }
  std::uint64_t MaxResponseBytes() const { return maxResponseBytes_; }
  const std::string& Proxy() const { return proxy_; }
  const std::string& ProxyLogin() const { return proxyLogin_; }
  const std::string& ProxyPassword() const { return proxyPassword_; }
  const std::string& DefaultProtocol() const { return defaultProtocol_; }
  bool CookieEngine() const { return cookieEngine_; }

  // Calls a pending provider once (concurrent callers wait for it) and caches its
  // certificates; its exception passes on and leaves it pending. Returns the provider
  // state as it was on entry.
  std::int64_t LoadCaProvider();
  // The certificates of the last load, or null.
  std::shared_ptr<const CaList> CachedCertificates() const;

 private:
  std::string caFile_;
  std::string pinnedPublicKey_;
  std::int64_t verifyHost_ = 2;
  std::int64_t verifyPeer_ = 1;
  std::int64_t timeout_ = 0;
  std::uint64_t maxResponseBytes_ = kDefaultMaxResponseBytes;
  std::string proxy_;
  std::string proxyLogin_;
  std::string proxyPassword_;
  std::string defaultProtocol_;
  std::recursive_mutex providerLock_;
  std::atomic<std::int64_t> providerState_{kNoProvider};
  CaProvider provider_;
  bool cookieEngine_ = false;
  mutable std::mutex cacheLock_;
  std::shared_ptr<const CaList> cache_;
};

// The administrator's overrides of HKLM SOFTWARE\Tolvane\KeepAndMend\Settings\CurlOptions:
// the CA file from CACertificatesLocation (empty without it), host-name verification from
// VerifyHost (0 turns it off, default on) and peer verification from VerifyPeer (default
// 1). A value that turns a check off is a warning in the trace log.
void ApplyRegistrySslOptions(GlobalOptions& options);

// CACertificatesLocation as UTF-8, traced; the empty text when it cannot be read.
std::string GetCACertificatesLocation();

}  // namespace Http::Curl
