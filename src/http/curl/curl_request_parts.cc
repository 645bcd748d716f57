/*
 * Does the text and URL work of a request: it composes the URL, checks outgoing header text,
 * collects answer headers and judges redirects. RedirectGuard follows the transfer by keeping its
 * own copy of the current URL: Start records the first origin, a status line sets the status, and
 * a Location line under a 3xx status moves the URL on and compares origins. Start must therefore
 * run before the transfer, and header lines must come in the order received.
 */
#include <strings.h>

#include "core/error/error.h"
#include "http/curl/curl_transport_impl.h"
#include "http/transport/transport_errors.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_transport";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Escape(CURL* handle, const std::string& text) {
  // For length 0 libcurl measures the text itself, which still gives an empty result because
  // data() is NUL-terminated.
  CurlText escaped(curl_easy_escape(handle, text.data(), static_cast<int>(text.size())));
  if (!escaped)
    throw Common::Error(kEscapeFailed, "Failed to escape url string", MV_SITE("Escape"));
  return escaped.get();
}

std::string JoinPath(const std::string& address, const std::string& path) {
  if (address.empty() || path.empty()) return address + path;
  const bool addressSlash = address.back() == '/';
  const bool pathSlash = path.front() == '/';
  if (addressSlash && pathSlash) return address + path.substr(1);
  if (!addressSlash && !pathSlash) return address + "/" + path;
  return address + path;
}

// The headers map key equal to `name` without case, or end.
std::map<std::string, std::string>::iterator FindNoCase(std::map<std::string, std::string>& map,
                                                        std::string_view name) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (EqualsNoCase(it->first, name)) return it;
  }
  return map.end();
}

// libcurl follows the Location of any 3xx answer (300, 304, 305 and unknown ones too), so
// every one of them is judged.
bool IsFollowedRedirect(long status) { return status >= 300 && status <= 399; }

std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  // A part the URL does not have gives an empty string, not an error.
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
  CurlText owner(text);
  return owner.get();
}

// "scheme://host:port", lower case, with the scheme's port when the URL names none.
std::string Origin(CURLU* url) {
  std::string origin = Part(url, CURLUPART_SCHEME) + "://" + Part(url, CURLUPART_HOST) + ":" +
                       Part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

// The line's text after the colon without the blanks before it and the line end.
std::string_view HeaderValue(std::string_view rest) {
  // The line feed goes before the carriage return because it comes last: " text/html\r\n" becomes
  // "text/html". Blanks after the value stay.
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  const std::size_t start = rest.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : rest.substr(start);
}

}  // namespace

std::string BuildRequestUrl(CURL* handle, const std::string& address, const std::string& path,
                            const std::map<std::string, std::string>& query) {
  std::string url = JoinPath(address, path);
  char separator = '?';
  // The map iterates in key order, so equal queries give equal URLs: a = "1 2" and b = "x" add
  // "?a=1%202&b=x".
  for (const auto& [key, value] : query) {
    url += separator;
    url += Escape(handle, key) + "=" + Escape(handle, value);
    separator = '&';
  }
  return url;
}

void CheckHeaderText(std::string_view what, std::string_view text) {
  // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before it.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) return;
  // The text itself stays out of the message: it may be a token.
  const std::string message =
      "Refused to send the request: the " + std::string(what) + " holds a line break or a NUL byte";
  throw Common::Error(kInvalidRequestHeader, message.c_str(), MV_SITE("CheckHeaderText"));
}

void CollectHeaderLine(std::string_view line, std::map<std::string, std::string>& headers) {
  if (line.substr(0, 5) == "HTTP/") return;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = HeaderValue(line.substr(colon + 1));
  auto entry = FindNoCase(headers, name);
  // Cookies are joined with semicolons because a cookie's Expires date holds a comma: "a=1" and
  // "b=2" become "a=1;b=2;". Other repeated headers are joined with ", ", and the first spelling
  // of a name stays the key.
  if (EqualsNoCase(name, "Set-Cookie")) {
    if (entry == headers.end()) entry = headers.emplace(std::string(name), std::string()).first;
    entry->second.append(value).append(";");
  } else if (entry == headers.end()) {
    headers.emplace(std::string(name), std::string(value));
  } else {
    entry->second.append(", ").append(value);
  }
}

void RedirectGuard::Start(const std::string& url, std::int32_t port, bool bound) {
  bound_ = bound;
  status_ = 0;
  refusal_.clear();
  current_.reset(curl_url());
  if (!current_) throw std::bad_alloc();
  // A URL libcurl's parser does not take fails the transfer itself.
  if (curl_url_set(current_.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK) {
    current_.reset();
    return;
  }
  if (port != 0) {
    curl_url_set(current_.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0);
  }
  origin_ = Origin(current_.get());
}

bool RedirectGuard::OnHeaderLine(std::string_view line) {
  // Every answer of a redirect chain opens with a status line, which replaces the previous status.
  // From "HTTP/1.1 302 Found" the three characters after the first blank give 302; a line without
  // a blank gives 0, which is no redirect.
  if (line.substr(0, 5) == "HTTP/") {
    const std::size_t blank = line.find(' ');
    status_ = blank == std::string_view::npos
                  ? 0
                  : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
    return true;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !IsFollowedRedirect(status_) ||
      !EqualsNoCase(line.substr(0, colon), "Location") || !current_) {
    return true;
  }
  const std::string target(HeaderValue(line.substr(colon + 1)));
  // The target is resolved against the URL the request is at now.
  const bool resolved = curl_url_set(current_.get(), CURLUPART_URL, target.c_str(), 0) == CURLUE_OK;
  // The placeholder holds no "://", so it equals no real origin and a bound request is refused
  // when its target cannot be parsed.
  const std::string origin = resolved ? Origin(current_.get()) : std::string("(unreadable)");
  // Each hop is compared with the first origin, not with the one before. An unbound request
  // passes, and current_ has already moved on so that the next relative Location resolves
  // correctly.
  if (bound_ && origin != origin_) {
    refusal_ = "Refused to follow a redirect to " + origin +
               ": a request with a body or credentials stays with " + origin_;
    return false;
  }
  return true;
}

}  // namespace Http::Curl
