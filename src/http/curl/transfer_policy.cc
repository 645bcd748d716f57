/*
 * Writes a TransferPolicy to an option sink, group by group, and provides the sink that passes
 * options on to a libcurl easy handle. An optional field is written only when it holds a value,
 * and that value may be 0 or empty. libcurl copies the texts, so the policy may go away after the
 * call. The options object behind the TLS callback is passed as a bare pointer and must stay alive
 * until the transfer ends.
 */
#include "http/curl/transfer_policy.h"

#include "http/curl/curl_options_impl.h"

namespace Http::Curl {
namespace {

// The names of the machine itself, in every form a request may use.
constexpr const char* kLocalHosts = "localhost,127.0.0.1,::1";

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void ApplyTls(const TransferPolicy& policy, OptionSink& sink) {
  if (policy.verifyPeer) sink.Long(CURLOPT_SSL_VERIFYPEER, *policy.verifyPeer);
  // The first test asks whether a value is set, not whether it is true: false still sends 0, while
  // an unset field sends nothing. libcurl's full host check is 2, not 1.
  if (policy.verifyHost) sink.Long(CURLOPT_SSL_VERIFYHOST, *policy.verifyHost ? 2L : 0L);
  if (policy.caCertificates != nullptr) {
    sink.SslContext(policy.caCertificates);
  } else if (!policy.caFile.empty()) {
    sink.Text(CURLOPT_CAINFO, policy.caFile.c_str());
  }
  if (!policy.pinnedPublicKey.empty()) {
    sink.Text(CURLOPT_PINNEDPUBLICKEY, policy.pinnedPublicKey.c_str());
  }
}

void ApplyProxy(const TransferPolicy& policy, OptionSink& sink) {
  if (policy.proxy) sink.Text(CURLOPT_PROXY, policy.proxy->c_str());
  if (policy.proxyCredentials) {
    const ProxyCredentials& credentials = *policy.proxyCredentials;
    // Null clears what an earlier use of the handle may have left, so an empty login removes the
    // old one.
    sink.Text(CURLOPT_PROXYUSERNAME, OrNull(credentials.login));
    sink.Text(CURLOPT_PROXYPASSWORD, OrNull(credentials.password));
    if (!credentials.login.empty()) sink.Long(CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
  }
  if (policy.localHostsBypassProxy) sink.Text(CURLOPT_NOPROXY, kLocalHosts);
}

void ApplyTimeouts(const TransferPolicy& policy, OptionSink& sink) {
  // Without signals: libcurl's time-outs would otherwise raise SIGALRM on whatever thread.
  sink.Long(CURLOPT_NOSIGNAL, 1L);
  if (policy.connectTimeoutSeconds) {
    sink.Long(CURLOPT_CONNECTTIMEOUT, *policy.connectTimeoutSeconds);
  }
  if (policy.timeoutSeconds) sink.Long(CURLOPT_TIMEOUT, *policy.timeoutSeconds);
  // Both options set the same limit in libcurl and the later call wins, so milliseconds prevail if
  // a caller fills both.
  if (policy.timeoutMs) sink.Long(CURLOPT_TIMEOUT_MS, *policy.timeoutMs);
}

}  // namespace

void HandleSink::Long(CURLoption option, long value) {
  const CURLcode code = curl_easy_setopt(handle_, option, value);
  if (code != CURLE_OK) Refused(option, code);
}

void HandleSink::Text(CURLoption option, const char* value) {
  const CURLcode code = curl_easy_setopt(handle_, option, value);
  if (code != CURLE_OK) Refused(option, code);
}

void HandleSink::SslContext(GlobalOptions* options) {
  CURLcode code = curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &SslContextCallback);
  if (code != CURLE_OK) Refused(CURLOPT_SSL_CTX_FUNCTION, code);
  // The callback receives this pointer as its `user` argument and casts it back to GlobalOptions,
  // so the two settings belong together.
  code = curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, static_cast<void*>(options));
  if (code != CURLE_OK) Refused(CURLOPT_SSL_CTX_DATA, code);
}

void HandleSink::Refused(CURLoption, CURLcode) {}

void ApplyTransferPolicy(const TransferPolicy& policy, OptionSink& sink) {
  ApplyTls(policy, sink);
  ApplyProxy(policy, sink);
  ApplyTimeouts(policy, sink);
}

}  // namespace Http::Curl
