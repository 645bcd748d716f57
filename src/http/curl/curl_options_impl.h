// How the shared options reach one easy handle: the default protocol, the redirects and
// the cookie engine here, and the TLS, proxy and time-out options through the one policy
// of transfer_policy.h, all by its sink so that they are tested by recording them; and the
// TLS-context callback that adds the cached CA certificates.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include <cstdint>

#include "http/curl/global_options.h"
#include "http/curl/transfer_policy.h"

namespace Http::Curl {

// The transport's time-outs and nothing else: 20 s to connect and `seconds` for the whole
// transfer, 120 s for 0 and for a value libcurl cannot take.
TransferPolicy TransportTimeouts(std::int64_t seconds);

// The options of one request: the default protocol, the policy the options make (their
// TLS checks and trust, their proxy, the transport's time-outs), the redirects and the
// cookie engine; the provider, when pending, is loaded first and its error passes on.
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
