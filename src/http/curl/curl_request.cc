/*
 * Runs one HTTP request on an easy handle, from setting its options to delivering the result.
 * PrepareRequest resets the result, lets SetRequestOptions fill the scope and the handle, and
 * calls PerformRequest, which blocks in curl_easy_perform while the callbacks write headers and
 * body into the same RequestScope. libcurl keeps raw pointers into that scope (header list, body,
 * error buffer, callback data), so it must stay in place until the transfer ends. A libcurl
 * failure is thrown when the request has no completion callback; otherwise the callback gets it
 * and the caller gets a result with status 100.
 */
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>

#include "core/diag/logging.h"
#include "core/linux/stop_signals.h"
#include "core/text/utf.h"
#include "http/curl/curl_options_impl.h"
#include "http/curl/curl_transport_impl.h"
#include "http/transport/transport_errors.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_transport";
// Idle and busy connections the share keeps: libcurl's default of 5 would close the
// connections of concurrent requests as they finish, so that busy threads connect anew.
constexpr long kSharedConnections = 32;

// Shared by all transports, so that the opening and closing log lines of concurrent requests can
// be paired by number; the first request gets 1.
std::atomic<std::uint64_t> g_requestNumber{0};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Counts `bytes` against the response limit; false (the transfer must stop) beyond it.
bool Admit(RequestScope& scope, std::size_t bytes) {
  // Comparing with what is left avoids a sum that could overflow; received never passes the limit,
  // so the difference does not wrap. With a limit of 100 and 90 received, 10 more bytes pass and
  // 11 are refused without being counted.
  if (bytes > scope.maxResponseBytes - scope.received) {
    scope.tooLarge = true;
    return false;
  }
  scope.received += bytes;
  return true;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* scope = static_cast<RequestScope*>(user);
  try {
    if (!Admit(*scope, size * count)) return 0;
    auto& body = scope->result.body;
    body.insert(body.end(), data, data + size * count);
  } catch (...) {
    return 0;  // out of memory: the short count stops the transfer
  }
  return size * count;
}

std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* scope = static_cast<RequestScope*>(user);
  try {
    // Header bytes draw on the same allowance as the body, including those of redirect answers on
    // the way.
    if (!Admit(*scope, size * count)) return 0;
    const std::string_view line(data, size * count);
    // The guard sees the Location line before libcurl acts on it, so a refusal ends the transfer
    // without a request to the new target.
    if (!scope->redirects.OnHeaderLine(line)) return 0;
    CollectHeaderLine(line, scope->result.headers);
  } catch (...) {
    return 0;
  }
  return size * count;
}

// Asked at least once a second while the transfer waits: a stop signal ends it, so that a
// run asked to stop does not wait up to the transfer's time-out for an answer.
int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
               curl_off_t uploaded) noexcept {
  if (Common::PendingStopSignal() != 0) return 1;
  auto* scope = static_cast<RequestScope*>(user);
  if (!scope->onProgress) return 0;
  bool abort = false;
  try {
    scope->onProgress(downloadTotal, downloaded, uploadTotal, uploaded, &abort);
  } catch (...) {
    // An exception must not travel through libcurl's C frames, so it counts as a request to abort.
    abort = true;
  }
  return abort ? 1 : 0;
}

void Append(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  // The list gives up its old pointer first because appending to a non-empty list returns the same
  // head, which reset would otherwise free. When the append fails, the list is untouched and still
  // owned.
  list.release();
  list.reset(grown);
}

// The value is in microseconds, as libcurl's _T time infos report it; a failed query gives 0.
std::int64_t TimeOf(CURL* handle, CURLINFO info) {
  curl_off_t value = 0;
  return curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : 0;
}

void ReadOutcome(RequestScope& scope) {
  CURL* handle = scope.handle.get();
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  scope.result.status = status;
  double total = 0;
  scope.result.totalTime =
      curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &total) == CURLE_OK ? total : 0;
  if (!scope.collectTimings) return;
  // The order here fixes what each index of the result's timings means, so a reordering changes
  // the data that readers of the result get.
  static constexpr CURLINFO kPhases[6] = {
      CURLINFO_NAMELOOKUP_TIME_T,  CURLINFO_CONNECT_TIME_T,       CURLINFO_APPCONNECT_TIME_T,
      CURLINFO_PRETRANSFER_TIME_T, CURLINFO_STARTTRANSFER_TIME_T, CURLINFO_REDIRECT_TIME_T};
  for (std::size_t i = 0; i < 6; ++i) scope.result.timings[i] = TimeOf(handle, kPhases[i]);
  scope.result.hasTimings = true;
}

// Logs the closing line of a request that got a status, however PerformRequest is left.
class ClosingLine {
 public:
  // The clock starts at construction and the line is written at destruction, so the elapsed time
  // also covers the completion callback.
  ClosingLine(const RequestScope& scope, std::uint64_t number)
      : scope_(scope), number_(number), start_(std::chrono::system_clock::now()) {}
  ~ClosingLine() {
    // The status stays 0 when the transfer failed, and then no closing line is written.
    if (status_ == 0) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now() - start_);
    const Logging::SourceSite site{kSource, "PerformRequest", __LINE__};
    Logging::LogPrintf(2, "curl", "[%llu] -%s %s, code: %ld, elapsed time %llums", &site,
                       static_cast<unsigned long long>(number_), scope_.method, scope_.url.c_str(),
                       static_cast<long>(status_),
                       static_cast<unsigned long long>(elapsed.count()));
  }
  void SetStatus(std::int64_t status) { status_ = status; }

 private:
  // Held by reference: the scope must outlive this object, which reads the method and URL only at
  // the end.
  const RequestScope& scope_;
  std::uint64_t number_;
  std::chrono::system_clock::time_point start_;
  std::int64_t status_ = 0;
};

}  // namespace

TransportResult TransportWithSharedCaches::PrepareRequest(RequestScope& scope,
                                                          const TransportRequest& request,
                                                          bool sendsBody) {
  scope.result = TransportResult();
  try {
    SetRequestOptions(scope, request, sendsBody);
  } catch (const Common::Error& error) {
    // Without a callback the setup error goes to the caller unchanged; with one, the callback gets
    // it together with an empty result and no transfer starts.
    if (!request.onComplete) throw;
    TransportResult fresh;
    request.onComplete(error, fresh);
    TransportResult delivered;
    delivered.status = 100;
    return delivered;
  }
  scope.onComplete = request.onComplete;
  return PerformRequest(scope);
}

void TransportWithSharedCaches::SetRequestOptions(RequestScope& scope,
                                                  const TransportRequest& request, bool sendsBody) {
  CURL* handle = scope.handle.get();
  curl_easy_setopt(handle, CURLOPT_SHARE, share_);
  if (!token_.empty()) {
    // A line break inside a name or value would split it into further header lines, so each text
    // is checked before it joins the list.
    CheckHeaderText("authorization scheme", scheme_);
    CheckHeaderText("authorization token", token_);
    Append(scope.headers, "Authorization: " + scheme_ + " " + token_);
  }
  for (const auto& [name, value] : request.headers) {
    CheckHeaderText("header name", name);
    CheckHeaderText("value of the header " + name, value);
    Append(scope.headers, name + ": " + value);
  }
  if (scope.headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, scope.headers.get());
  if (sendsBody) {
    // CURLOPT_POSTFIELDS keeps the pointer and copies nothing, so the scope holds its own copy for
    // the length of the transfer.
    scope.body = request.body;
    static const char kEmpty[] = "";
    // A null pointer would make libcurl ask its read callback for the body; the static empty
    // string makes an empty body explicit.
    const void* bytes = scope.body.empty() ? kEmpty : static_cast<const void*>(scope.body.data());
    // This option also switches the handle to POST, but a CUSTOMREQUEST set earlier by the verb
    // still supplies the method name, such as PUT.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bytes);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(scope.body.size()));
  }
  // A token takes precedence: login and password are used only when there is no token.
  const bool basic = token_.empty() && !login_.empty();
  if (basic) {
    scope.login = Common::ConvertToUtf8(login_);
    scope.password = Common::ConvertToUtf8(password_);
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(handle, CURLOPT_USERNAME, scope.login.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, scope.password.c_str());
  }
  scope.result.server = address_;
  scope.result.port = port_;
  scope.url = BuildRequestUrl(handle, address_, request.path, request.query);
  scope.port = port_;
  scope.server = address_;
  scope.collectTimings = request.collectTimings;
  scope.onProgress = request.onProgress;
  // Credentials bind a request to its first origin just as a body does; a value already set by Run
  // is kept.
  scope.originBound = scope.originBound || basic || !token_.empty();

  curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, kSharedConnections);
  curl_easy_setopt(handle, CURLOPT_URL, scope.url.c_str());
  // Port 0 leaves the choice to the URL; another value overrides the URL's port, and
  // RedirectGuard::Start applies the same rule.
  curl_easy_setopt(handle, CURLOPT_PORT, static_cast<long>(port_));
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects never leave https for plain http.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR,
                   StartsWithNoCase(scope.url, "http://") ? "http,https" : "https");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&scope));
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(&scope));
  HandleSink sink(handle);
  if (options_) {
    ApplyGlobalOptions(*options_, sink);
    scope.maxResponseBytes = options_->MaxResponseBytes();
  } else {
    // Without an options object only the time-outs apply, with 0 selecting the default for the
    // whole transfer, and the scope's response limit stays as it was.
    ApplyTransferPolicy(TransportTimeouts(0), sink);
  }
  // A body whose announced length is too large is refused before it arrives.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(
                       scope.maxResponseBytes, std::numeric_limits<curl_off_t>::max())));
  // Without the options object nothing is followed, so nothing needs guarding.
  scope.redirects.Start(scope.url, port_, scope.originBound && options_ != nullptr);
}

TransportResult TransportWithSharedCaches::PerformRequest(RequestScope& scope) {
  CURL* handle = scope.handle.get();
  scope.result.status = 0;
  // libcurl may fail without writing a text; the cleared buffer then reads as an empty message,
  // not as leftovers.
  scope.errorBuffer.fill(0);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, scope.errorBuffer.data());
  // Progress is off by default in libcurl; without this line OnProgress would not run and a stop
  // signal would not end the transfer.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&scope));
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  const std::uint64_t number = ++g_requestNumber;
  ClosingLine closing(scope, number);
  const Logging::SourceSite site{kSource, "PerformRequest", __LINE__};
  Logging::LogPrintf(2, "curl", "[%llu] +%s %s", &site, static_cast<unsigned long long>(number),
                     scope.method, scope.url.c_str());

  const CURLcode code = curl_easy_perform(handle);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  std::string message(scope.errorBuffer.data());
  // When a callback stops the transfer, libcurl reports only a generic write error. The guard's
  // refusal therefore replaces its text, and the size message below replaces both.
  if (!scope.redirects.Refusal().empty()) message = scope.redirects.Refusal();
  // The limit can be hit in two ways: by counting the bytes that arrive, or by libcurl refusing an
  // announced length.
  if (scope.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    message = "The response is larger than the limit of " + std::to_string(scope.maxResponseBytes) +
              " bytes";
  }
  const Common::Error error =
      MakeError({scope.method, scope.url, scope.server, scope.port, message}, code);
  if (!error) {
    ReadOutcome(scope);
    closing.SetStatus(scope.result.status);
  }
  if (!scope.onComplete) {
    if (error) {
      Logging::TracerRecord* tracer = Logging::GetTracer();
      tracer->ReportError(tracer, "curl", 4, error);
      throw error;
    }
    return scope.result;
  }
  // After a failure this result can still hold the headers and body received so far, with status
  // 0.
  TransportResult result = std::move(scope.result);
  scope.onComplete(error, result);
  TransportResult delivered;
  // The 100 tells the caller that the real answer went to the callback.
  delivered.status = 100;
  return delivered;
}

}  // namespace Http::Curl
