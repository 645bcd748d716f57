/*
 * Turns libcurl's debug output into log lines. The callback passes each piece to FormatCurlTrace,
 * which labels it by type, trims its end and sends header pieces through the masking; TLS records
 * are reduced to their byte count. A piece that yields no text is not logged.
 */
#include <strings.h>

#include "core/diag/logging.h"
#include "http/curl/curl_trace_impl.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_transport";

constexpr std::string_view kSpaceAndColon = ": \t\r\n";

const char* Label(curl_infotype type) {
  switch (type) {
    case CURLINFO_TEXT:
      return "== Info: ";
    case CURLINFO_HEADER_IN:
      return "<= Recv header: ";
    case CURLINFO_HEADER_OUT:
      return "=> Send header: ";
    case CURLINFO_DATA_IN:
      return "<= Recv data: ";
    case CURLINFO_DATA_OUT:
      return "=> Send data: ";
    default:
      return nullptr;
  }
}

bool IsCredentialHeader(std::string_view name) {
  // The length is compared first, so a longer name with the same beginning does not match and the
  // view is not read past its end.
  return (name.size() == 13 && strncasecmp(name.data(), "Authorization", 13) == 0) ||
         (name.size() == 19 && strncasecmp(name.data(), "Proxy-Authorization", 19) == 0);
}

}  // namespace

std::string MaskCredentialHeaders(std::string_view headers) {
  std::string out;
  while (!headers.empty()) {
    const std::size_t end = headers.find('\n');
    // A last line without a line feed is taken whole, so each round consumes at least one
    // character and the loop ends.
    std::string_view line = headers.substr(0, end == std::string_view::npos ? end : end + 1);
    headers.remove_prefix(line.size());
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && IsCredentialHeader(line.substr(0, colon))) {
      // The line end is kept so that the following header stays on its own line: "Authorization:
      // Basic abc\r\n" becomes "Authorization: ***\r\n".
      std::string_view ending = line.substr(line.find_last_not_of("\r\n") + 1);
      out.append(line.substr(0, colon)).append(": ***").append(ending);
    } else {
      out.append(line);
    }
  }
  return out;
}

std::optional<std::string> FormatCurlTrace(curl_infotype type, std::string_view data) {
  if (type == CURLINFO_SSL_DATA_IN || type == CURLINFO_SSL_DATA_OUT) {
    const char* label = type == CURLINFO_SSL_DATA_IN ? "<= Recv SSL data: " : "=> Send SSL data: ";
    return label + std::to_string(data.size()) + " bytes";
  }
  const char* label = Label(type);
  if (label == nullptr) return std::nullopt;
  std::string_view text = data;
  // Colons are trimmed as well, so "Accept:\r\n" is logged as "Accept". A piece made only of
  // blanks and colons is kept untrimmed.
  const std::size_t last = text.find_last_not_of(kSpaceAndColon);
  if (last != std::string_view::npos) {
    text = text.substr(0, last + 1);
  } else if (text.find(':') == std::string_view::npos) {
    return std::nullopt;  // only blanks and line ends
  }
  if (text.empty()) return std::nullopt;
  const bool headers = type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT;
  return label + (headers ? MaskCredentialHeaders(text) : std::string(text));
}

int DebugCallback(CURL*, curl_infotype type, char* data, std::size_t size, void*) {
  try {
    // libcurl's data is not NUL-terminated, so the view takes its length from size.
    if (const std::optional<std::string> line = FormatCurlTrace(type, {data, size})) {
      const Logging::SourceSite site{kSource, "DebugCallback", __LINE__};
      Logging::LogPrintf(1, "curl", "%s", &site, line->c_str());
    }
  } catch (...) {
    // The trace never fails a transfer.
  }
  return 0;
}

}  // namespace Http::Curl
