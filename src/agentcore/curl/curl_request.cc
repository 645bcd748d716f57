/*
 * Collects what a libcurl transfer needs around it: callbacks that gather the response, checked
 * option setting, header lists, policies, and helpers for URLs, form values and log text. A caller
 * checks its header lines, installs the receivers on an easy handle and performs the transfer;
 * libcurl then feeds the body and header callbacks, which write into structures the caller owns
 * and must keep alive. A callback stops the transfer by returning a short count, and the caller
 * asks EndedAtBodyLimit or the redirect guard for the reason. Option errors surface as
 * Curl::Exception, refused input and unwanted statuses as OskErrorException.
 */
#include "agentcore/curl/curl_request.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <sstream>

#include "agentcore/curl/curl_calls_impl.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "http/curl/curl_handles.h"

namespace Osk {
namespace {

// Called from libcurl's C code, so nothing may be thrown through it; each failure becomes a short
// count.
std::size_t AppendResponseBody(char* data, std::size_t size, std::size_t count,
                               void* user) noexcept {
  auto* body = static_cast<ResponseBody*>(user);
  const std::size_t bytes = size * count;
  // Compares with the room left instead of adding, so a huge count cannot overflow the sum. The
  // text never exceeds the limit, so the subtraction cannot wrap. With a limit of 100 and 90 bytes
  // held, 10 more fit and 11 are refused whole.
  if (bytes > kMaxResponseBodyBytes - body->text.size()) {
    body->tooLarge = true;
    return 0;  // the short count stops the transfer
  }
  try {
    body->text.append(data, bytes);
  } catch (...) {
    return 0;  // out of memory: the short count stops the transfer
  }
  return bytes;
}

std::size_t AppendResponseHeader(char* data, std::size_t size, std::size_t count,
                                 void* user) noexcept {
  auto* headers = static_cast<ResponseHeaders*>(user);
  try {
    std::string_view line(data, size * count);
    // The guard sees the line as delivered, before its ending is cut. A refused line is not
    // stored, and the 0 returned ends the transfer.
    if (headers->guard != nullptr && !headers->guard->OnHeaderLine(line)) return 0;
    const std::size_t end = line.find("\r\n");
    if (end != std::string_view::npos) line = line.substr(0, end);
    headers->lines.emplace_back(line);
  } catch (...) {
    return 0;
  }
  // Reports the full count delivered, not the length of the shortened line; a smaller number would
  // look like a failure to libcurl.
  return size * count;
}

}  // namespace

namespace Curl {

Exception::Exception(int curlCode, const std::string& step)
    : message_(step + ": " + curl_easy_strerror(static_cast<CURLcode>(curlCode))) {}

Exception::Exception(const std::string& step, const std::string& text)
    : message_(step + ": " + text) {}

}  // namespace Curl

void CheckCurlCode(CURLcode code, const char* step) {
  if (code != CURLE_OK) throw Curl::Exception(code, step);
}

void CheckedOptionSink::Refused(CURLoption option, CURLcode code) {
  // Finds the option's name without its prefix, such as "URL". For an option libcurl does not know
  // the result is null, and the number stands in for the name.
  const curl_easyoption* known = curl_easy_option_by_id(option);
  const std::string name = known != nullptr ? known->name : std::to_string(option);
  throw Curl::Exception(code, step_ + "::setopt::CURLOPT_" + name);
}

Http::Curl::TransferPolicy DirectRequestPolicy(const std::string& proxy, bool verifyHost,
                                               bool verifyPeer, long timeoutMs) {
  Http::Curl::TransferPolicy policy;
  policy.verifyPeer = verifyPeer ? 1L : 0L;
  policy.verifyHost = verifyHost;
  policy.proxy = proxy;
  policy.timeoutMs = timeoutMs;
  return policy;
}

Http::Curl::TransferPolicy LocalRequestPolicy(bool verifyPeer, long timeoutMs) {
  // Host check and proxy keep the policy's own defaults here; only the three values below are
  // changed.
  Http::Curl::TransferPolicy policy;
  policy.verifyPeer = verifyPeer ? 1L : 0L;
  policy.localHostsBypassProxy = true;
  policy.timeoutMs = timeoutMs;
  return policy;
}

Http::Curl::HeaderList MakeHeaderList(const std::vector<std::string>& lines) {
  Http::Curl::HeaderList list;
  for (const std::string& line : lines) AppendHeaderLine(list, line);
  return list;
}

void AppendHeaderLine(Http::Curl::HeaderList& list, const std::string& line) {
  // libcurl copies the line, so the caller's string may go away afterwards. On failure it returns
  // null and leaves the old list untouched, still owned and later freed by the handle.
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) throw std::bad_alloc();
  // Ownership is given up before reset, because reset would otherwise free the nodes that the
  // longer list still contains.
  static_cast<void>(list.release());  // curl_slist_append kept the list and returned its head
  list.reset(longer);
}

std::int64_t RetryAfterMs(CURL* handle) {
  curl_off_t seconds = 0;
  // A failed query, a missing header and a wait of zero all come out as 0, so callers cannot tell
  // them apart.
  if (curl_easy_getinfo(handle, CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK || seconds <= 0) {
    return 0;
  }
  // A server may name any number of seconds: the milliseconds must stay a number.
  constexpr curl_off_t kLongestSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
  // 120 seconds become 120000. Anything above 9223372036854775 seconds is cut to that number
  // first, so the multiplication stays within 64 bits.
  return static_cast<std::int64_t>(std::min(seconds, kLongestSeconds)) * 1000;
}

void SetResponseBodyReceiver(CURL* handle, ResponseBody& body) {
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendResponseBody),
                "SetResponseBodyReceiver::setopt::CURLOPT_WRITEFUNCTION");
  // Leftovers of an earlier transfer would count against the limit and be mistaken for part of
  // this body.
  body.text.clear();
  body.tooLarge = false;
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&body)),
                "SetResponseBodyReceiver::setopt::CURLOPT_WRITEDATA");
  // A body whose announced length is beyond the limit is refused before it arrives.
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                                 static_cast<curl_off_t>(kMaxResponseBodyBytes)),
                "SetResponseBodyReceiver::setopt::CURLOPT_MAXFILESIZE_LARGE");
}

bool EndedAtBodyLimit(CURLcode code, const ResponseBody& body) {
  // The two tests cover two paths: libcurl refuses an announced length with
  // CURLE_FILESIZE_EXCEEDED, while a body that grows too large sets the flag in
  // AppendResponseBody. Running out of memory sets neither, so it stays an ordinary transfer
  // failure.
  return body.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
}

std::string BodyLimitText() {
  return "the response is larger than the limit of " + std::to_string(kMaxResponseBodyBytes) +
         " bytes";
}

void SetResponseHeadersReceiver(CURL* handle, ResponseHeaders& headers) {
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &AppendResponseHeader),
                "SetResponseHeadersReceiver::setopt::CURLOPT_HEADERFUNCTION");
  headers.lines.clear();
  CheckCurlCode(curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(&headers)),
                "SetResponseHeadersReceiver::setopt::CURLOPT_HEADERDATA");
}

// Writes content type and length in full, reduces Authorization to the length of its whole line,
// and drops all other lines. "Authorization: abc" appears as "Authorization: 18; ". The names are
// matched case-sensitively, so "content-type" is dropped too.
std::ostream& WriteHeadersForLog(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.starts_with("Content-Type") || line.starts_with("Content-Length")) {
      out << line << "; ";
    } else if (line.starts_with("Authorization")) {
      out << "Authorization"
          << ": " << line.size() << "; ";
    }
  }
  return out;
}

std::string HeadersForLog(const std::vector<std::string>& lines) {
  std::ostringstream out;
  WriteHeadersForLog(out, lines);
  return out.str();
}

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (path.empty()) return base;
  const bool slashBehind = base.back() == '/';
  const bool slashAhead = path.front() == '/';
  if (slashBehind && slashAhead) return base + path.substr(1);
  if (!slashBehind && !slashAhead) return base + "/" + path;
  return base + path;
}

void CheckResponseStatus(const OskResponse& response) {
  // Redirect statuses throw as well: 204 passes, while 304 and 404 do not.
  if (response.status < 200 || response.status > 299) throw OskErrorException(response);
}

// Percent-encodes all but letters, digits and "-", ".", "_", "~": "a b&c" becomes "a%20b%26c",
// with the space as %20 and not as a plus sign.
std::string EscapeFormValue(std::string_view value) {
  // libcurl has not used the handle for escaping since 7.82.
  const Http::Curl::CurlText escaped(
      curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
  if (!escaped) throw std::bad_alloc();
  return escaped.get();
}

void CheckNoLineBreaks(std::string_view what, std::string_view text) {
  // A single CR or LF is enough to refuse. The error names the kind of text but does not repeat
  // it, so a token in a header line does not reach the message.
  if (text.find_first_of("\r\n") == std::string_view::npos) return;
  throw OskErrorException(Code::kInvalidArgument, "refused to send the request: a " +
                                                      std::string(what) + " holds a line break");
}

void CheckHeaderLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) CheckNoLineBreaks("header line", line);
}

}  // namespace Osk
