// The front's requests through the agent-core service (PerformRequest), the token
// verification, the proxy it is given and the unit's readiness.
#include <memory>

#include "agentcore/front/front_errors.h"
#include "agentcore/front/front_log_impl.h"
#include "agentcore/front/front_wait_impl.h"
#include "agentcore/front/osk_front.h"
#include "agentcore/front/unit_control.h"
#include "agentcore/proxy/ostrel_proxy_settings.h"
#include "http/proxy/http_proxy_url.h"
#include "http/uri/uri_encoding.h"

namespace OstrelClient {
namespace {

// Carries HTTP requests through the agent-core service and handles token verification, proxy
// settings and unit readiness. PerformRequest builds a library request, attaches headers, retry
// policy, progress callback and time-out, runs the round trip, then copies the answer into a
// TransportResult. The library calls back into plain functions whose context pointer leads to
// objects owned by the running call or its caller. Library objects sit in unique_ptrs, so an
// exception at any later step still frees them.
constexpr const char* kSource = kLogSource;

// Freeing a request itself yields an error object. It is released and otherwise ignored, because a
// deleter can run while another exception is unwinding and must not throw.
struct RequestFree {
  void operator()(osk_http_request_t* request) const {
    osk_error_free(osk_http_request_free(request));
  }
};
struct ResponseFree {
  void operator()(osk_http_response_t* response) const {
    osk_error_free(osk_http_response_free(response));
  }
};
struct ProxyFree {
  void operator()(osk_http_proxy_t* proxy) const { osk_http_proxy_free(proxy); }
};

// The path and the query pairs in key order, each key and value percent-encoded.
std::string TargetOf(const Http::TransportRequest& request) {
  std::string target = request.path;
  // The first pair is introduced by '?' and later ones by '&': path "/a" with k=1 and m=2 gives
  // "/a?k=1&m=2". Without pairs the path stays as it is, so a path given together with pairs
  // should not contain a query of its own.
  char separator = '?';
  for (const auto& [key, value] : request.query) {
    target += separator;
    target += Http::EncodeSymbols(key, 0) + "=" + Http::EncodeSymbols(value, 0);
    separator = '&';
  }
  return target;
}

void ForwardProgress(std::int64_t downloadTotal, std::int64_t downloaded, std::int64_t uploadTotal,
                     std::int64_t uploaded, osk_bool_t* cancel, void* context) {
  // The context is PerformRequest's local copy of the callback, which stays alive through the
  // round trip.
  const auto& progress = *static_cast<const Http::TransportRequest::ProgressCallback*>(context);
  bool abort = false;
  progress(downloadTotal, downloaded, uploadTotal, uploaded, &abort);
  // Only a request to abort is written back; otherwise the library's flag is left untouched.
  if (abort && cancel != nullptr) *cancel = 1;
}

void CollectHeader(const char* name, const char* value, void* context) {
  static_cast<Http::TransportResult*>(context)->headers.emplace(name, value);
}

// Takes the body as one piece: assign replaces what is there, so a second call would not append.
void CollectBody(const void* data, std::size_t length, void* context) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  static_cast<Http::TransportResult*>(context)->body.assign(bytes, bytes + length);
}

osk_bool_t OfferScope(const char* tid, const char* rn, const char* rp, const char* role,
                      void* context) {
  const auto& callback = *static_cast<const VerificationCallback*>(context);
  // Null texts become empty strings, since building a std::string from a null pointer is
  // undefined.
  auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
  // The callback is tested before it is called, because calling an empty std::function throws; an
  // empty one therefore refuses the entry.
  return callback && callback(text(tid), text(rn), text(rp), text(role)) ? 1 : 0;
}

}  // namespace

Http::TransportResult OskClient::PerformRequest(const std::string& method,
                                                const Http::TransportRequest& request,
                                                const Common::Retry& retry,
                                                std::uint32_t timeoutMs) const {
  const ServiceWait wait(WaitKind::kAnswer, "PerformRequest");
  const LogScope scope(kLogDebug, "PerformRequest", __LINE__,
                       "#%p %s %s retry={%s %u*%us} timeout=%ums", static_cast<const void*>(this),
                       method.c_str(), request.path.c_str(), retry.enabled ? "enabled" : "disabled",
                       retry.count, retry.interval, timeoutMs);
  const Common::ErrorSite site = MV_SITE("PerformRequest");
  const std::string target = TargetOf(request);
  osk_http_request_t* made = nullptr;
  ThrowIfError(osk_http_request_new(method.c_str(), target.c_str(), request.body.data(),
                                    request.body.size(), &made),
               site);
  // Takes ownership before the next step that can throw.
  const std::unique_ptr<osk_http_request_t, RequestFree> call(made);
  for (const auto& [name, value] : request.headers) {
    ThrowIfError(osk_http_request_add_header(call.get(), name.c_str(), value.c_str()), site);
  }
  // The interval is converted from seconds to milliseconds: count 5 and interval 2 give the
  // library 2000 ms between attempts, while Retry allows 10000 ms in total. The callback receives
  // the address of the caller's policy, not a copy.
  if (retry.enabled) {
    ThrowIfError(
        osk_http_request_set_retry_policy(call.get(), retry.interval * 1000u, &RetryCallback,
                                          const_cast<Common::Retry*>(&retry)),
        site);
  }
  // The copy provides a non-const object whose address can serve as the context. An empty callback
  // is not registered, as ForwardProgress calls it without a test.
  Http::TransportRequest::ProgressCallback progress = request.onProgress;
  if (progress) {
    ThrowIfError(osk_http_request_set_cancel_callback(call.get(), &ForwardProgress, &progress),
                 site);
  }
  if (timeoutMs > 0) ThrowIfError(osk_http_request_set_timeout(call.get(), timeoutMs), site);
  osk_http_response_t* answered = nullptr;
  ThrowIfError(osk_client_http_roundtrip(handle_, call.get(), &answered), site, request.path);
  const std::unique_ptr<osk_http_response_t, ResponseFree> response(answered);

  Http::TransportResult result;
  // A separate library call made after the answer has arrived. If it or a later read throws, the
  // service has already carried out the request, so an exception does not prove that nothing was
  // sent.
  result.server = static_cast<const Client&>(*this).GetServerAddress();
  std::int32_t status = 0;
  ThrowIfError(osk_http_response_get_status(response.get(), &status), site);
  // Error statuses such as 404 are returned like any other; the caller has to check them.
  result.status = status;
  ThrowIfError(osk_http_response_get_headers(response.get(), &CollectHeader, &result), site);
  ThrowIfError(osk_http_response_get_body(response.get(), &CollectBody, &result), site);
  LogLine(kLogInfo, "PerformRequest", __LINE__, "%s %s > %ld", method.c_str(), target.c_str(),
          static_cast<long>(result.status));
  return result;
}

Common::Error OskClient::VerifyAuthToken(const std::string& token,
                                         const VerificationCallback& callback) {
  const ServiceWait wait(WaitKind::kAnswer, "VerifyAuthToken");
  // The token goes with its length, so it does not depend on a terminating NUL. The const_cast
  // only fits the context parameter; OfferScope reads the callback as const.
  osk_error_t* error =
      osk_client_verify_auth_token(handle_, token.data(), token.size(), &OfferScope,
                                   const_cast<VerificationCallback*>(&callback));
  return StoppedOrError(error, "", MV_SITE("VerifyAuthToken"));
}

HttpProxySettings OskClient::GetHttpProxySettings() const {
  const ServiceWait wait(WaitKind::kAnswer, "GetHttpProxySettings");
  osk_http_proxy_t* read = nullptr;
  ThrowIfError(osk_client_get_proxy(handle_, &read), MV_SITE("GetHttpProxySettings"));
  const std::unique_ptr<osk_http_proxy_t, ProxyFree> proxy(read);
  // The settings are built before the unique_ptr frees the library's record.
  return ToHttpProxySettings(*proxy);
}

void OskClient::SetHttpProxySettings(const HttpProxySettings& settings) {
  const ServiceWait wait(WaitKind::kAnswer, "SetHttpProxySettings");
  const std::string address = Http::BuildHttpProxyUrl(settings);
  // The same address fills the first two arguments. The object is kept until osk_client_set_proxy
  // has returned, then freed here.
  const std::unique_ptr<osk_http_proxy_t, ProxyFree> proxy(
      osk_http_proxy_new(address.c_str(), address.c_str(), ""));
  ThrowIfError(osk_client_set_proxy(handle_, proxy.get()), MV_SITE("SetHttpProxySettings"));
}

void OskClient::NotifyUnitReady(const std::string& host, std::uint16_t port) {
  const ServiceWait wait(WaitKind::kAnswer, "NotifyUnitReady");
  ThrowIfError(osk_client_notify_ready(handle_, host.c_str(), port), MV_SITE("NotifyUnitReady"));
}

Common::Error OskClient::StartUnit(const std::string& unit) const {
  // The namespace qualifier is required: a plain StartUnit would find this member and recurse
  // without end. The client handle is not used.
  return OstrelClient::StartUnit(unit);
}

Common::Error OskClient::StopUnit(const std::string& unit) const {
  // Qualified for the same reason as in StartUnit.
  return OstrelClient::StopUnit(unit);
}

}  // namespace OstrelClient
