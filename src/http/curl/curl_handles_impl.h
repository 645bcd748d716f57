// Owners of the libcurl and OpenSSL handles of the HTTP transport, so that every handle
// is released once on every path out, and the process-wide libcurl initialisation.
#pragma once

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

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
struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;
using MimePtr = std::unique_ptr<curl_mime, MimeFree>;
using CurlText = std::unique_ptr<char, CurlFree>;
using UrlPtr = std::unique_ptr<CURLU, UrlCleanup>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// libcurl's global initialisation, done once before the first handle of the process.
void EnsureCurlInitialized();

// One easy handle; the "curl" trace channel is attached to it when that channel is on.
// Throws 0x2470007 "Failed to initialize curl handle" when libcurl cannot make one.
class Handle {
 public:
  Handle();
  CURL* Get() const noexcept { return handle_.get(); }
  // Moves the handle into a shared owner that cleans it up.
  std::shared_ptr<CURL> MakeShared();

 private:
  EasyPtr handle_;
};

}  // namespace Http::Curl
