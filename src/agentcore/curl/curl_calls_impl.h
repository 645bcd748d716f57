// The libcurl side of the agent-core client's requests: the test of a libcurl result, header
// lists, the receivers of a response's body (with its limit) and header lines on an easy
// handle, and what a finished transfer says of the server's Retry-After.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http/curl/curl_handles.h"
#include "http/curl/global_options.h"
#include "http/curl/redirect_guard.h"

namespace Osk {

// A code other than CURLE_OK throws Curl::Exception(code, step).
void CheckCurlCode(CURLcode code, const char* step);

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
