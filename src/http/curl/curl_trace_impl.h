// The verbose libcurl trace of the "curl" log channel: one line per piece of information
// libcurl reports, with the values of the credential headers masked.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Http::Curl {

// The line logged for one piece of information, or none when nothing is to be logged.
std::optional<std::string> FormatCurlTrace(curl_infotype type, std::string_view data);

// The values of Authorization and Proxy-Authorization lines (names without case) as "***".
std::string MaskCredentialHeaders(std::string_view headers);

// libcurl's debug callback: logs FormatCurlTrace's line on channel "curl"; returns 0.
int DebugCallback(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);

}  // namespace Http::Curl
