/*
 * Builds the layer's errors from catalogue messages, filling in the arguments and attaching a
 * cause where there is one.
 */
#include "config/security/security_errors.h"

#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/text/format_string.h"

namespace Security {

Common::Error MakeError(std::uint32_t code, MessageId message,
                        std::initializer_list<Common::String> arguments,
                        const Common::ErrorSite& site) {
  const char16_t* text = GetMessageStringW(message);
  // Without arguments the text goes in unformatted, so any placeholder in it would stay visible.
  if (arguments.size() == 0 || text == nullptr) return Common::Error(code, text, site);
  const Common::String formatted = FormatString(text, std::vector<Common::String>(arguments));
  return Common::Error(code, formatted.c_str(), site);
}

Common::Error MakeError(std::uint32_t code, MessageId message,
                        std::initializer_list<Common::String> arguments,
                        const Common::ErrorSite& site, const Common::Error& cause) {
  Common::Error error = MakeError(code, message, arguments, site);
  // A cause that holds no failure is left out.
  if (cause.Failed()) error.SetReason(cause);
  return error;
}

Common::String Decimal(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  // Digits are ASCII, so each char widens to one UTF-16 unit.
  return Common::String(digits.begin(), digits.end());
}

}  // namespace Security
