/*
 * Turns one entry of the calling thread's OpenSSL error queue into a Common::Error, with the
 * library's text as its message and the entry's details as parameters.
 */
#include <openssl/err.h>

#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/openssl_error";

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

Common::Error GetOpenSslError() {
  const char* file = nullptr;
  const char* function = nullptr;
  const char* data = nullptr;
  int line = 0;
  int flags = 0;
  // Takes the oldest entry off the queue, so later entries stay for later calls. With an empty
  // queue the code is 0 and the pointers stay null, which OrEmpty covers; an error is still built.
  const unsigned long code = ERR_get_error_all(&file, &line, &function, &data, &flags);
  char text[1024] = {};
  ERR_error_string_n(code, text, sizeof text);
  using Common::ErrorParam;
  return Common::Error(Security::kOpenSslError,
                       Common::String(text, text + std::char_traits<char>::length(text)).c_str(),
                       {ErrorParam::Number("OpenSslErrorCode", static_cast<std::int64_t>(code)),
                        ErrorParam::Narrow("OpenSslErrorCodeData", OrEmpty(data)),
                        ErrorParam::Narrow("OpenSslErrorCodeFile", OrEmpty(file)),
                        ErrorParam::Number("OpenSslErrorCodeLine", line),
                        ErrorParam::Narrow("OpenSslErrorCodeFunction", OrEmpty(function)),
                        ErrorParam::Number("OpenSslErrorCodeFlags", flags)},
                       MV_SITE("GetOpenSslError"));
}
