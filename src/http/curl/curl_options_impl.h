// How the shared options reach one easy handle: every option goes through a sink, the
// real one setting it on the handle, so that the choice of options is tested by recording
// them; and the TLS-context callback that adds the cached CA certificates.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include "http/curl/global_options.h"

namespace Http::Curl {

class OptionSink {
 public:
  virtual ~OptionSink() = default;
  virtual void Long(CURLoption option, long value) = 0;
  // A null text resets the option.
  virtual void Text(CURLoption option, const char* value) = 0;
  // CURLOPT_SSL_CTX_FUNCTION with SslContextCallback and CURLOPT_SSL_CTX_DATA with `options`.
  virtual void SslContext(GlobalOptions* options) = 0;
};

// Sets the options on an easy handle.
class HandleSink final : public OptionSink {
 public:
  explicit HandleSink(CURL* handle) : handle_(handle) {}
  void Long(CURLoption option, long value) override;
  void Text(CURLoption option, const char* value) override;
  void SslContext(GlobalOptions* options) override;

 private:
  CURL* handle_;
};

// TLS, time-out, redirect, proxy and cookie options of one request; the provider, when
// pending, is loaded first and its error passes on.
void ApplyGlobalOptions(GlobalOptions& options, OptionSink& sink);

// Adds the certificates to the store; a duplicate is accepted. Throws 0x247FFFF "SSL: ..."
// for a certificate that does not parse or that the store refuses.
void PopulateX509Store(X509_STORE* store, const CaList& certificates);

// libcurl's TLS-context callback: the cached certificates of the options object `user`
// into the context's store; CURLE_ABORTED_BY_CALLBACK (logged) when they cannot be added.
CURLcode SslContextCallback(CURL* handle, void* sslContext, void* user);

// 0x247FFFF "SSL: " and the rendering of the oldest error of OpenSSL's queue.
Common::Error MakeSslError(const Common::ErrorSite& site);

}  // namespace Http::Curl
