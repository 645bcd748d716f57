// Owners of libcurl's handles, so that every handle is released once on every path out,
// and libcurl's process-wide initialisation. The HTTP transport and the agent-core client's
// own requests use these owners; no other area includes libcurl.
//
//   Http::Curl::EnsureCurlInitialized();
//   Http::Curl::EasyPtr handle(curl_easy_init());
#pragma once

#include <curl/curl.h>

#include <memory>

namespace Http::Curl {

struct EasyCleanup {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct SlistFree {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct MimeFree {
  void operator()(curl_mime* mime) const noexcept { curl_mime_free(mime); }
};
struct CurlFree {
  void operator()(char* text) const noexcept { curl_free(text); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;
using MimePtr = std::unique_ptr<curl_mime, MimeFree>;
using CurlText = std::unique_ptr<char, CurlFree>;
using UrlPtr = std::unique_ptr<CURLU, UrlCleanup>;

// libcurl's global initialisation, done once before the first handle of the process.
void EnsureCurlInitialized();

}  // namespace Http::Curl
