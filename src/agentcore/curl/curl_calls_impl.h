// The libcurl side of the agent-core client's requests: the test of a libcurl result, header
// lists, the receivers of a response's body (with its limit) and header lines on an easy
// handle, what a finished transfer says of the server's Retry-After, and what each client
// asks of the one transfer policy of TLS, proxy and time-outs.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "http/curl/curl_handles.h"
#include "http/curl/global_options.h"
#include "http/curl/redirect_guard.h"
#include "http/curl/transfer_policy.h"

namespace Osk {

// A code other than CURLE_OK throws Curl::Exception(code, step).
void CheckCurlCode(CURLcode code, const char* step);

// Sets options on an easy handle; one libcurl refuses throws Curl::Exception(code,
// "<step>::setopt::CURLOPT_<name>").
class CheckedOptionSink final : public Http::Curl::HandleSink {
 public:
  CheckedOptionSink(CURL* handle, std::string step)
      : Http::Curl::HandleSink(handle), step_(std::move(step)) {}

 protected:
  void Refused(CURLoption option, CURLcode code) override;

 private:
  std::string step_;
};

// A request of the direct client: both TLS checks as its settings say, the proxy given
// (empty: none at all), and the time-out in milliseconds (0: without limit).
Http::Curl::TransferPolicy DirectRequestPolicy(const std::string& proxy, bool verifyHost,
                                               bool verifyPeer, long timeoutMs);
// A request of the local connection: the peer checked as the settings say (the host name
// by libcurl's default), the proxy the environment names but never for the machine itself,
// and the time-out in milliseconds (0: without limit).
Http::Curl::TransferPolicy LocalRequestPolicy(bool verifyPeer, long timeoutMs);

// A header list of the lines, in order (none for no line).
Http::Curl::HeaderList MakeHeaderList(const std::vector<std::string>& lines);
void AppendHeaderLine(Http::Curl::HeaderList& list, const std::string& line);

// The server's Retry-After of the last transfer in milliseconds; 0 when it sent none. A
// longer wait than milliseconds can count is the longest they can.
std::int64_t RetryAfterMs(CURL* handle);

// The most one response body may hold, the HTTP transport's limit: an answer without end
// (from a server another server's answer named, perhaps) must not grow the process.
inline constexpr std::uint64_t kMaxResponseBodyBytes =
    Http::Curl::GlobalOptions::kDefaultMaxResponseBytes;

// A response body as it arrives.
struct ResponseBody {
  std::string text;
  bool tooLarge = false;  // announced or grown beyond the limit: the transfer was ended
};

// The body arrives appended to `body.text`, which is emptied first.
void SetResponseBodyReceiver(CURL* handle, ResponseBody& body);
// Whether a failed transfer was ended by the limit.
bool EndedAtBodyLimit(CURLcode code, const ResponseBody& body);
// "the response is larger than the limit of <n> bytes".
std::string BodyLimitText();

// Every header line libcurl delivers, without its CR LF, the status line and the empty
// closing line included. With a guard, each line goes past it first, and a redirect it
// refuses stops the transfer.
struct ResponseHeaders {
  std::vector<std::string> lines;
  Http::Curl::RedirectGuard* guard = nullptr;
};
// The lines are emptied first.
void SetResponseHeadersReceiver(CURL* handle, ResponseHeaders& headers);

}  // namespace Osk
