// The one policy of every libcurl request of the program: how TLS is verified and what it
// trusts, which proxy a request takes and which hosts bypass it, and its time-outs. The
// HTTP transport and the agent-core client's own requests set these options here and
// nowhere else, so that a change to any of them has one home. Each caller fills the record
// with what it knows; an unset field leaves libcurl's own setting (for the proxy: the one
// the environment names). Every request runs without signals, so that a time-out is safe
// on any thread. The options reach a handle through a sink, which tests replace with a
// recorder.
//
//   Http::Curl::TransferPolicy policy;
//   policy.verifyPeer = 1;
//   policy.verifyHost = true;
//   policy.proxy = "";        // no proxy, not even the environment's
//   policy.timeoutMs = 60000;
//   Http::Curl::HandleSink sink(handle);
//   Http::Curl::ApplyTransferPolicy(policy, sink);
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace Http::Curl {

class GlobalOptions;

// Where options go on their way to an easy handle.
class OptionSink {
 public:
  virtual ~OptionSink() = default;
  virtual void Long(CURLoption option, long value) = 0;
  // A null text resets the option.
  virtual void Text(CURLoption option, const char* value) = 0;
  // CURLOPT_SSL_CTX_FUNCTION with the transport's TLS-context callback, which adds the
  // cached certificates of `options`, and CURLOPT_SSL_CTX_DATA with `options`.
  virtual void SslContext(GlobalOptions* options) = 0;
};

// Sets the options on an easy handle. An option libcurl refuses goes to Refused, which
// ignores it unless a kind of sink that must know replaces it.
class HandleSink : public OptionSink {
 public:
  explicit HandleSink(CURL* handle) : handle_(handle) {}
  void Long(CURLoption option, long value) override;
  void Text(CURLoption option, const char* value) override;
  void SslContext(GlobalOptions* options) override;

 protected:
  virtual void Refused(CURLoption option, CURLcode code);

 private:
  CURL* handle_;
};

// What a proxy is told of the user: an empty text is none (the option reset), a login
// asks for basic authentication.
struct ProxyCredentials {
  std::string login;
  std::string password;
};

struct TransferPolicy {
  // Verification of the peer's certificate chain, passed on as libcurl takes it (any value
  // but 0 verifies), and of the host name against the certificate.
  std::optional<long> verifyPeer;
  std::optional<bool> verifyHost;
  // What TLS trusts: the options whose certificates the TLS-context callback adds to each
  // context, else a PEM bundle libcurl reads itself (empty: libcurl's own store); and a
  // pinned public key (empty: none).
  GlobalOptions* caCertificates = nullptr;
  std::string caFile;
  std::string pinnedPublicKey;
  // The proxy, "host:port"; empty: none at all, not even one the environment names.
  std::optional<std::string> proxy;
  std::optional<ProxyCredentials> proxyCredentials;
  // Requests to the machine itself (localhost, 127.0.0.1, ::1) never take a proxy.
  bool localHostsBypassProxy = false;
  // To connect, and for the whole transfer in seconds or in milliseconds, whichever the
  // caller counts in (0: without limit).
  std::optional<long> connectTimeoutSeconds;
  std::optional<long> timeoutSeconds;
  std::optional<long> timeoutMs;
};

// Sets the policy's options: TLS, then the proxy, then the time-outs.
void ApplyTransferPolicy(const TransferPolicy& policy, OptionSink& sink);

}  // namespace Http::Curl
