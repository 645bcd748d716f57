/*
 * Loads CA certificates by parsing PEM text with OpenSSL and re-encoding each certificate as DER.
 * The system lookup walks two colon-separated path lists, bundle files first and directories
 * second, and settles on the first entry that exists; both branches end in the single-file loader.
 * That loader wraps the parser so that a failure names the file and carries the original error as
 * its reason. The parser tells a normal end from a broken file by OpenSSL's error queue, so the
 * queue is cleared before reading and again after a good read.
 */
#include "http/curl/ca_certificates.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "core/linux/system_paths.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "http/curl/curl_handles_impl.h"
#include "http/curl/curl_options_impl.h"
#include "http/transport/transport_errors.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_options";

std::vector<std::string> PathList(Common::SystemPath which) {
  std::vector<std::string> paths;
  SplitByChar(Common::GetSystemPath(which), ':', paths);
  return paths;
}

// Running out of PEM blocks is reported by OpenSSL as an error too, and this one means a normal
// end of the input. System errors are ruled out first, as their codes are not split into library
// and reason.
bool IsNoStartLine(unsigned long error) {
  return ERR_SYSTEM_ERROR(error) == 0 && ERR_GET_LIB(error) == ERR_LIB_PEM &&
         ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
}

FileUtils::BinaryData X509ToDer(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || i2d_X509_bio(bio.get(), certificate) != 1) {
    throw Common::Error(kSslError, "ASN1 internal error", MV_SITE("X509ToDer"));
  }
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
  // freed on return.
  const long length = BIO_get_mem_data(bio.get(), &data);
  if (data == nullptr || length < 1) {
    throw Common::Error(kSslError, "Unable to serialize certificate as DER", MV_SITE("X509ToDer"));
  }
  FileUtils::BinaryData der;
  der.bytes.reset(new std::uint8_t[static_cast<std::size_t>(length)]);
  der.size = static_cast<std::uint64_t>(length);
  std::memcpy(der.bytes.get(), data, der.size);
  return der;
}

CaList ReadPemCertificates(const Common::String& path) {
  const FileUtils::BinaryData file = FileUtils::ReadBinaryFile(path);
  ERR_clear_error();  // only what this file leaves in the queue tells how its reading ended
  static const char kNothing = 0;
  // BIO_new_mem_buf refuses a null pointer, so an empty file gets a valid address with length 0
  // and then fails below for holding no certificate.
  const void* bytes = file.size != 0 ? static_cast<const void*>(file.Data()) : &kNothing;
  BioPtr bio(BIO_new_mem_buf(bytes, static_cast<int>(file.size)));
  if (!bio) throw MakeSslError(MV_SITE("EnumCACertificatesInFile"));
  CaList certificates;
  for (;;) {
    X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) break;
    certificates.push_back(X509ToDer(certificate.get()));
  }
  // Two good certificates followed by a damaged third reject the whole file, since the last error
  // is then not "no start line". Plain text without any PEM block ends with that error but leaves
  // the list empty, and is rejected as well.
  if (certificates.empty() || !IsNoStartLine(ERR_peek_last_error())) {
    throw MakeSslError(MV_SITE("EnumCACertificatesInFile"));
  }
  // The expected end-of-input error must not stay queued, or later OpenSSL work on this thread
  // could take it for its own.
  ERR_clear_error();
  return certificates;
}

Common::Error NoLocation() {
  std::string text = "Can't find CA certificates location. Tried:";
  for (const std::string& file : PathList(Common::SystemPath::kCaBundleFiles)) {
    text += "\n  file: " + file;
  }
  for (const std::string& dir : PathList(Common::SystemPath::kCaDirectories)) {
    text += "\n  dir:  " + dir;
  }
  return Common::Error(kSslError, text.c_str(), MV_SITE("EnumSystemCACertificates"));
}

}  // namespace

CaList EnumCACertificatesInFile(const Common::String& path) {
  try {
    return ReadPemCertificates(path);
  } catch (const Common::Error& cause) {
    const std::string text = "Can't load CA certificates from file: '" + Utf8FromWide(path) + "'";
    Common::Error error(kSslError, text.c_str(), MV_SITE("EnumCACertificatesInFile"));
    error.SetReason(cause);
    throw error;
  }
}

CaList EnumSystemCACertificates() {
  for (const std::string& file : PathList(Common::SystemPath::kCaBundleFiles)) {
    if (FileUtils::FileExist(WideFromUtf8(file)))
      return EnumCACertificatesInFile(WideFromUtf8(file));
  }
  for (const std::string& dir : PathList(Common::SystemPath::kCaDirectories)) {
    if (!FileUtils::DirectoryExist(WideFromUtf8(dir))) continue;
    CaList certificates;
    FileUtils::EnumerateFilesInDirectory(
        WideFromUtf8(dir),
        [&certificates](const Common::String&, const Common::String& fullPath) {
          CaList more = EnumCACertificatesInFile(fullPath);
          certificates.insert(certificates.end(), more.begin(), more.end());
          return false;
        },
        false, true);
    return certificates;
  }
  throw NoLocation();
}

}  // namespace Http::Curl
