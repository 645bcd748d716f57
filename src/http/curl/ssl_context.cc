/*
 * Adds the cached CA certificates to the trust store of each TLS context libcurl creates. libcurl
 * calls SslContextCallback with the context and the options object; the callback takes the cached
 * list and PopulateX509Store parses and adds each entry. The list must have been loaded before the
 * transfer, because the callback does not call the provider. Failures inside travel as exceptions
 * and become a result code at the callback's edge, which ends the transfer.
 */
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

#include "core/diag/logging.h"
#include "core/text/utf.h"
#include "http/curl/curl_handles_impl.h"
#include "http/curl/curl_options_impl.h"
#include "http/transport/transport_errors.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_options";

bool IsAlreadyInStore(unsigned long error) {
  return ERR_SYSTEM_ERROR(error) == 0 && ERR_GET_LIB(error) == ERR_LIB_X509 &&
         ERR_GET_REASON(error) == X509_R_CERT_ALREADY_IN_HASH_TABLE;
}

CURLcode NotReady() {
  const Logging::SourceSite site{kSource, "ssl_ctx_callback", __LINE__};
  Logging::LogPrintf(4, "curl", "== ssl_ctx_callback: %s", &site, "not ready");
  return CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace

Common::Error MakeSslError(const Common::ErrorSite& site) {
  char rendering[1024] = {};
  // Takes the oldest entry off this thread's OpenSSL error queue, so leftovers from earlier calls
  // would be reported instead.
  ERR_error_string_n(ERR_get_error(), rendering, sizeof rendering);
  const std::string text = std::string("SSL: ") + rendering;
  return Common::Error(kSslError, text.c_str(), site);
}

void PopulateX509Store(X509_STORE* store, const CaList& certificates) {
  for (const FileUtils::BinaryData& der : certificates) {
    const auto size = static_cast<int>(der.size);
    // An empty entry gives no BIO, hence no certificate, and ends in the exception below.
    BioPtr bio(BIO_new_mem_buf(der.size != 0 ? der.Data() : nullptr, size));
    X509Ptr certificate(bio ? d2i_X509_bio(bio.get(), nullptr) : nullptr);
    bio.reset();
    if (!certificate) throw MakeSslError(MV_SITE("PopulateX509Store"));
    // The store takes its own reference, so the local one can be released at the end of each
    // round.
    if (X509_STORE_add_cert(store, certificate.get()) != 1) {
      if (!IsAlreadyInStore(ERR_peek_last_error())) {
        throw MakeSslError(MV_SITE("PopulateX509Store"));
      }
      // A duplicate is harmless, but its queued error would otherwise be reported by the next
      // MakeSslError.
      ERR_clear_error();
    }
  }
}

CURLcode SslContextCallback(CURL*, void* sslContext, void* user) {
  const auto* options = static_cast<const GlobalOptions*>(user);
  // Holding the shared pointer keeps this list alive even if another thread replaces the cache
  // meanwhile.
  const std::shared_ptr<const CaList> certificates =
      options != nullptr ? options->CachedCertificates() : nullptr;
  X509_STORE* store =
      sslContext != nullptr ? SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)) : nullptr;
  // A null list means nothing was loaded; a loaded list without entries passes and adds nothing.
  if (store == nullptr || certificates == nullptr) return NotReady();
  try {
    PopulateX509Store(store, *certificates);
  } catch (const Common::Error& error) {
    std::string text;
    const Common::String wide = error.GetText();
    Utf16ToUtf8(text, wide.c_str(), wide.size());
    const Logging::SourceSite site{kSource, "ssl_ctx_callback", __LINE__};
    Logging::LogPrintf(4, "curl", "== ssl_ctx_callback: %s", &site, text.c_str());
    return CURLE_ABORTED_BY_CALLBACK;
  } catch (...) {
    // Nothing may leave through libcurl's C frames.
    return CURLE_ABORTED_BY_CALLBACK;
  }
  return CURLE_OK;
}

}  // namespace Http::Curl
