// Perform: the one-call request of the direct cloud client.
#include <sstream>

#include "agentcore/curl/curl_calls_impl.h"
#include "agentcore/curl/curl_request.h"
#include "agentcore/curl/handle_pool.h"
#include "agentcore/error/osk_log.h"
#include "core/linux/stop_signals.h"
#include "http/curl/curl_handles.h"

namespace Osk {
namespace {

constexpr long kHeadTimeoutSeconds = 5;

// curl_easy_setopt is variadic and does not convert its argument, so a plain int would be read
// wrongly where a long is expected. The two overloads fix the type passed, and the name ends up in
// the exception's step, such as "Perform::setopt::CURLOPT_URL".
void SetOption(CURL* handle, CURLoption option, long value, const char* name) {
  CheckCurlCode(curl_easy_setopt(handle, option, value),
                (std::string("Perform::setopt::") + name).c_str());
}

void SetOption(CURL* handle, CURLoption option, const char* value, const char* name) {
  CheckCurlCode(curl_easy_setopt(handle, option, value),
                (std::string("Perform::setopt::") + name).c_str());
}

// A time-out given wins; else the settings' default; a HEAD request keeps its 5 s.
long EffectiveTimeoutMs(std::int64_t timeoutMs, bool head) {
  if (timeoutMs > 0) return static_cast<long>(timeoutMs);
  // Comes before the settings' default on purpose of order: a HEAD request without its own
  // time-out gets 5000 ms even when the default is 30000.
  if (head) return kHeadTimeoutSeconds * 1000;
  const std::int64_t fallback = GlobalSettings().defaultRequestTimeoutMs;
  return fallback > 0 ? static_cast<long>(fallback) : 0;
}

// A run asked to stop does not wait for an answer that may never come; libcurl asks this
// at least once a second while the transfer waits.
int EndOnStopSignal(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A result of 1 makes libcurl abort, and Perform then throws the Curl::Exception of that code.
  return Common::PendingStopSignal() != 0 ? 1 : 0;
}

// The headers, the method and the URL, each option tested.
void SetPerformOptions(CURL* handle, const Http::Curl::HeaderList& headers,
                       const std::string& method, const std::string& url) {
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()),
                "Perform::setopt::CURLOPT_HTTPHEADER");
  SetOption(handle, CURLOPT_CUSTOMREQUEST, method.c_str(), "CURLOPT_CUSTOMREQUEST");
  SetOption(handle, CURLOPT_URL, url.c_str(), "CURLOPT_URL");
}

void SetBodyAndReceivers(CURL* handle, const std::string& body, ResponseBody& response,
                         ResponseHeaders& received) {
  // libcurl does not copy these bytes, so the body must outlive the transfer. The explicit size
  // lets it contain zero bytes, which would otherwise end it early.
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data()),
                "Perform::setopt::CURLOPT_POSTFIELDS");
  SetOption(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()), "CURLOPT_POSTFIELDSIZE");
  SetResponseBodyReceiver(handle, response);
  SetResponseHeadersReceiver(handle, received);
}

}  // namespace

// Sets up the borrowed handle, runs one transfer and returns whatever status the server gave. A
// refused option or a failed transfer throws Curl::Exception instead, so a returned response means
// the exchange itself completed.
OskResponse Perform(BorrowedHandle& borrowed, const std::string& proxy, bool verifyHost,
                    bool verifyPeer, const std::string& method, const std::string& url,
                    const std::vector<std::string>& headerLines, const std::string& body,
                    std::int64_t timeoutMs) {
  CheckHeaderLines(headerLines);
  CURL* handle = borrowed.Get();
  // Must live until the transfer is over, since libcurl uses the list without copying it.
  const Http::Curl::HeaderList headers = MakeHeaderList(headerLines);
  SetPerformOptions(handle, headers, method, url);
  const bool head = method == "HEAD";
  OskResponse response;
  ResponseBody receivedBody;
  ResponseHeaders received;
  // HEAD sends no body and installs no receivers, so its response carries target, status and
  // Retry-After, but an empty body and no header lines. A body passed in by the caller is ignored.
  if (head) {
    SetOption(handle, CURLOPT_NOBODY, 1L, "CURLOPT_NOBODY");
  } else {
    SetBodyAndReceivers(handle, body, receivedBody, received);
  }
  // Turns an option the policy cannot set into an exception that starts with "Perform::setopt::",
  // like the options set directly above.
  CheckedOptionSink sink(handle, "Perform");
  Http::Curl::ApplyTransferPolicy(
      DirectRequestPolicy(proxy, verifyHost, verifyPeer, EffectiveTimeoutMs(timeoutMs, head)),
      sink);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &EndOnStopSignal);
  // Progress reports are off by default in libcurl; without this line EndOnStopSignal would not be
  // called.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

  response.target = method + " " + url;
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    // When the receiver stops an oversized body, libcurl reports just a write error, so the limit
    // is tested first to give the real reason.
    if (EndedAtBodyLimit(code, receivedBody))
      throw Curl::Exception(response.target, BodyLimitText());
    throw Curl::Exception(code, response.target);
  }
  response.body = std::move(receivedBody.text);
  long status = 0;
  CheckCurlCode(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status),
                "Perform::getinfo::CURLINFO_RESPONSE_CODE");
  response.status = static_cast<std::int32_t>(status);
  response.headerLines = std::move(received.lines);
  response.retryAfterMs = RetryAfterMs(handle);
  // The header lines pass through HeadersForLog, which keeps the value of an Authorization line
  // out of the log and gives only the line's length.
  OskLog(kLogInfo, "> ", response.target, " [", HeadersForLog(headerLines), "] > ", response.status,
         " [ ", HeadersForLog(response.headerLines), "]");
  return response;
}

}  // namespace Osk
