// The TLS trust sources of the HTTP transport: the system's CA store (the distribution's
// bundle file, else its CA directory) and one PEM file, each as DER certificates.
//
//   options->SetCaProvider(&Http::Curl::EnumSystemCACertificates);
//   Http::Curl::CaList mine = Http::Curl::EnumCACertificatesInFile(u"/etc/pki/my-ca.pem");
#pragma once

#include "core/text/common_string.h"
#include "http/curl/global_options.h"

namespace Http::Curl {

// The certificates of the first bundle file that exists, else of every file of the first
// CA directory that exists. Throws 0x247FFFF "Can't find CA certificates location.
// Tried: ..." when neither exists, and the error of a file that cannot be read.
CaList EnumSystemCACertificates();

// The certificates of one PEM file in file order; a file that cannot be read, holds no
// certificate or a broken one throws 0x247FFFF "Can't load CA certificates from file:
// '<path>'" caused by what went wrong.
CaList EnumCACertificatesInFile(const Common::String& path);

}  // namespace Http::Curl
