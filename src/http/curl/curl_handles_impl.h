// Owners of the OpenSSL handles of the HTTP transport (libcurl's are in curl_handles.h),
// so that every handle is released once on every path out, and its easy-handle maker.
#pragma once

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <memory>

#include "http/curl/curl_handles.h"

namespace Http::Curl {

struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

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
