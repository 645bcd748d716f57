// One request of the local connection on a borrowed easy handle: the options in their
// order, the transfer and what its failure means.
#include <strings.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "agentcore/curl/curl_calls_impl.h"
#include "agentcore/curl/curl_request.h"
#include "agentcore/curl/osk_connection.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/error/osk_log.h"
#include "core/linux/stop_signals.h"
#include "http/curl/curl_handles.h"

namespace Osk {
namespace {

constexpr const char* kDefaultBaseUrl = "http://localhost";
constexpr const char* kUserAgentLine = "User-Agent: osk-c/1.0";
constexpr long kMaxRedirects = 10;

// A variable set to a text whose leading number (base 10) is not 0.
bool IsSetNonZero(const char* value) {
  // "1" and "2x" count as set; "0", "yes" and an empty text do not, because strtol finds no
  // leading number other than 0 in them.
  return value != nullptr && std::strtol(value, nullptr, 10) != 0;
}

// A request whose token, credentials or body must not leave the origin it was sent to.
bool IsOriginBound(const OskRequest& request) {
  if (!request.body.empty() || !request.user.empty() || !request.password.empty()) return true;
  for (const std::string& line : request.headerLines) {
    // A line without a colon is taken whole, since substr accepts npos as its length.
    const std::string name = line.substr(0, line.find(':'));
    // Looks for the word anywhere in the name and in any case, so "Proxy-Authorization" is found
    // at offset 6 (6 + 13 = 19, its full length). Names shorter than 13 characters never enter the
    // loop.
    for (std::size_t at = 0; at + 13 <= name.size(); ++at) {
      if (strncasecmp(name.c_str() + at, "authorization", 13) == 0) return true;
    }
  }
  return false;
}

// What libcurl points at while the request runs.
struct RunState {
  std::string body;  // the request body, given out by ReadRequestBody
  ResponseHeaders headers;
  ResponseBody received;
  Http::Curl::HeaderList headerList;
  // Zeroed at the start, so an empty text after a failure means libcurl wrote no message;
  // FailTransfer then falls back to the general text of the code.
  std::array<char, CURL_ERROR_SIZE + 1> errorBuffer{};
  Http::Curl::RedirectGuard guard;
  // This pointer and the pool are borrowed. RunRequest sets both before the transfer starts,
  // because OnTransferProgress uses them without a null test.
  const OskRequest* request = nullptr;
  CURLEasyHandlePool* pool = nullptr;
};

// Hands out the front of the body and removes it, so the string itself is the read position. Ten
// bytes with room for four go out as 4, 4 and 2; the next call returns 0, which libcurl takes as
// the end.
std::size_t ReadRequestBody(char* into, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const std::size_t n = std::min(size * count, body->size());
  std::memcpy(into, body->data(), n);
  body->erase(0, n);
  return n;
}

int LogCurlDebugText(CURL* handle, curl_infotype type, char* data, std::size_t size, void*) {
  if (type != CURLINFO_TEXT || size == 0) return 0;
  std::string_view text(data, size);
  if (text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return 0;
  // libcurl calls this from C code, so an exception must not leave it; a lost trace line does not
  // disturb the transfer.
  try {
    OskLog(kLogDebug, text, " (cURL handle ", static_cast<void*>(handle), ")");
  } catch (...) {
  }
  return 0;
}

// A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
// FailTransfer reports as kAborted. The stop conditions come before the caller's callback, so that
// callback is not asked once a stop is pending.
int OnTransferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded,
                       curl_off_t uploadTotal, curl_off_t uploaded) {
  const auto* state = static_cast<const RunState*>(user);
  // A run asked to stop does not wait for an answer that may never come.
  if (state->pool->IsDraining() || Common::PendingStopSignal() != 0) return 1;
  if (state->request->cancelCallback == nullptr) return 0;
  osk_bool_t cancel = 0;
  state->request->cancelCallback(downloadTotal, downloaded, uploadTotal, uploaded, &cancel,
                                 state->request->cancelContext);
  return cancel;
}

void SetMethod(CURL* handle, RunState& state, const OskRequest& request) {
  const std::string& method = request.method;
  // Returns before the body is set up, so a body given with GET is not sent.
  if (method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
  } else if (method == "PUT" || method == "DELETE" || method == "PATCH") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    // The names are compared exactly: "get" or an empty method ends here, before anything is sent.
    throw OskErrorException(Code::kInvalidArgument, std::string());
  }
  // A copy, because ReadRequestBody eats the text as it sends it and the caller's request must
  // stay as it is.
  state.body = request.body;
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadRequestBody);
  curl_easy_setopt(handle, CURLOPT_READDATA, static_cast<void*>(&state.body));
  // With null POSTFIELDS libcurl takes the body of a POST from the read callback; the size below
  // tells it in advance how much will come.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
}

void SetProgressCallback(CURL* handle, RunState& state) {
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&state)),
                "SetProgressCallback::setopt::CURLOPT_XFERINFODATA");
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnTransferProgress),
                "SetProgressCallback::setopt::CURLOPT_XFERINFOFUNCTION");
  // libcurl leaves progress reports off by default. Without this the callback set above would not
  // run, and neither a stop nor a cancel would reach the transfer.
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
                "SetProgressCallback::setopt::CURLOPT_NOPROGRESS");
}

long TimeoutMs(const OskRequest& request) {
  // The request's own value wins, then a positive default, then 0 for no limit. A request with 0
  // and a default of 30000 runs with 30000; a negative default counts as none.
  if (request.timeoutMs > 0) return static_cast<long>(request.timeoutMs);
  const std::int64_t fallback = GlobalSettings().defaultRequestTimeoutMs;
  return fallback > 0 ? static_cast<long>(fallback) : 0;
}

// Followed only when asked for, at most ten hops, never from https to http, and a request
// with a token or a body never to another origin.
void SetRedirects(CURL* handle, RunState& state, const std::string& url) {
  // Here the mere presence of the variable counts, unlike the switches read through IsSetNonZero:
  // a value of "0" still turns redirects on.
  const bool follow = std::getenv("OSTREL_FOLLOW_REDIRECT") != nullptr;
  if (follow) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A start over plain http may move to http or https; any other start, https included, may move
    // only to https.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR,
                     strncasecmp(url.c_str(), "http://", 7) == 0 ? "http,https" : "https");
  }
  // The guard is started on each run, but its last argument is true only when redirects are
  // followed and the request is origin-bound. The header receiver passes it each header line, so
  // it must be started before the transfer.
  state.guard.Start(url, 0, follow && IsOriginBound(*state.request));
  state.headers.guard = &state.guard;
}

// Chooses the error code and text in rising order of precedence: libcurl's result first, then a
// redirect the guard refused, then the body limit. The last two stop the transfer from inside a
// callback, so libcurl's own message would only speak of a failed write and hide the cause.
[[noreturn]] void FailTransfer(CURLcode code, const RunState& state, const OskRequest& request) {
  std::uint32_t errorCode = Code::kConnectionError;
  if (code == CURLE_UNSUPPORTED_PROTOCOL) errorCode = Code::kUnsupportedProtocol;
  if (code == CURLE_ABORTED_BY_CALLBACK) errorCode = Code::kAborted;
  std::string text = state.errorBuffer.data();
  if (text.empty()) text = curl_easy_strerror(code);
  if (!state.guard.Refusal().empty()) {
    errorCode = Code::kBadResponse;
    text = state.guard.Refusal();
  }
  if (EndedAtBodyLimit(code, state.received)) {
    errorCode = Code::kBadResponse;
    text = BodyLimitText();
  }
  std::string timeout;
  // Names only a time-out the request itself carried; one that came from the settings' default is
  // not mentioned in the log.
  if (request.timeoutMs > 0)
    timeout = " (with timeout " + std::to_string(request.timeoutMs) + "ms)";
  OskLog(kLogError, "failed to perform request ", request.method, " /", request.path, timeout,
         ": '", text, "'");
  throw OskErrorException(errorCode, text);
}

void SetCredentials(CURL* handle, const OskRequest& request) {
  if (!request.user.empty()) curl_easy_setopt(handle, CURLOPT_USERNAME, request.user.c_str());
  if (!request.password.empty()) {
    curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
  }
}

// The request's own lines, the user agent, and the unit's name when there is one.
void SetHeaderList(CURL* handle, RunState& state, const std::string& unit) {
  for (const std::string& line : state.request->headerLines)
    AppendHeaderLine(state.headerList, line);
  AppendHeaderLine(state.headerList, kUserAgentLine);
  if (!unit.empty()) AppendHeaderLine(state.headerList, "X-Unit-Name: " + unit);
  // libcurl keeps the pointer and does not copy the list, which is why the list lives in RunState
  // until the transfer is over.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, state.headerList.get());
}

// Connections over the socket are not kept unless OSTREL_REUSE_UNIX_SOCKETS asks for it.
void SetSocket(CURL* handle, const std::string& socketPath) {
  curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, socketPath.c_str());
  if (!IsSetNonZero(std::getenv("OSTREL_REUSE_UNIX_SOCKETS"))) {
    // Closes the connection after this transfer instead of leaving it open for the next request.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  }
}

// The trace, the receivers, the error buffer, the progress callback, the HTTP/0.9 switch,
// and the TLS check, the proxy and the time-out of the transfer policy.
void SetTransferOptions(CURL* handle, RunState& state) {
  const OskGlobalSettings& settings = GlobalSettings();
  // The debug callback below is called only while VERBOSE is on, so libcurl's trace costs nothing
  // at other log levels.
  curl_easy_setopt(handle, CURLOPT_VERBOSE, settings.logThreshold == kLogDebug ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &LogCurlDebugText);
  SetResponseBodyReceiver(handle, state.received);
  SetResponseHeadersReceiver(handle, state.headers);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, state.errorBuffer.data());
  SetProgressCallback(handle, state);
  const bool http09 = IsSetNonZero(std::getenv("OSTREL_CONNECT_HTTP09"));
  curl_easy_setopt(handle, CURLOPT_HTTP09_ALLOWED, http09 ? 1L : 0L);
  Http::Curl::HandleSink sink(handle);
  Http::Curl::ApplyTransferPolicy(
      LocalRequestPolicy(settings.verifyTlsPeer, TimeoutMs(*state.request)), sink);
}

// Moves the body and header lines out of the state, so it can be called once per run. Status and
// Retry-After are read from the handle and must be fetched before another transfer uses it.
OskResponse ReadResponse(CURL* handle, RunState& state) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  OskResponse response;
  response.status = static_cast<std::int32_t>(status);
  response.target = state.request->method + " " + state.request->path;
  response.body = std::move(state.received.text);
  response.headerLines = std::move(state.headers.lines);
  response.retryAfterMs = RetryAfterMs(handle);
  return response;
}

}  // namespace

// Checks the request, sets the handle's options, runs the transfer and turns its outcome into a
// response or an exception. An HTTP error status is not tested here; CheckResponseStatus does that
// for callers that want it.
OskResponse OskConnectionImpl::RunRequest(BorrowedHandle& borrowed, const OskRequest& request) {
  // A line break in the path or a header line could add lines of its own to the request, so both
  // are checked before any option is set.
  CheckNoLineBreaks("path", request.path);
  CheckHeaderLines(request.headerLines);
  CURL* handle = borrowed.Get();
  // The handle receives pointers into this object for the bodies, headers, error buffer and
  // progress callback. It must stay in place until curl_easy_perform has returned.
  RunState state;
  state.request = &request;
  state.pool = &pool_;
  if (IsLogLevelEnabled(kLogDebug)) {
    OskLog(kLogDebug, "performing ", request.method, " request to ",
           JoinUrl(GetLocation(), request.path));
  }
  SetMethod(handle, state, request);
  std::string base = GetLocation();
  // Only an empty location gets the default; JoinUrl then sees to exactly one slash between the
  // base and the path, unless one of them is empty.
  if (base.empty()) base = kDefaultBaseUrl;
  const std::string url = JoinUrl(base, request.path);
  SetRedirects(handle, state, url);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  SetCredentials(handle, request);
  SetHeaderList(handle, state, GetUnitName());
  // The path is looked up only for a request over the socket. The URL still supplies the host name
  // and path in that case; the socket merely replaces the network connection.
  const std::string socketPath = request.overSocket ? SocketPath() : std::string();
  if (request.overSocket) SetSocket(handle, socketPath);
  SetTransferOptions(handle, state);
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) FailTransfer(code, state, request);
  return ReadResponse(handle, state);
}

}  // namespace Osk
