/*
 * Builds the library's error values from catalogue messages and attached reasons, and widens
 * system byte strings to UTF-16. When the catalogue has no text, an error still carries its code
 * and site.
 */
#include "core/catalogue/message_ids.h"
#include "core/format/template/markup.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi::Detail {

Common::String WidenBytes(const char* text) {
  Common::String wide;
  for (; text != nullptr && *text != '\0'; ++text) {
    // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, where a signed
    // char would be extended to 0xFFE9.
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  }
  return wide;
}

Common::Error MessageError(std::uint32_t code, MessageId id, const Common::ErrorSite& site) {
  const char16_t* text = GetMessageStringW(id);
  return text != nullptr ? Common::Error(code, text, site) : Common::Error(code, site);
}

Common::Error NotFoundError(const Common::String& file_name, const Common::ErrorSite& site) {
  const char16_t* pattern = GetMessageStringW(MSG_UEFI_CANNOT_FIND_BOOT_ENTRY);
  if (pattern == nullptr) return Common::Error(kErrorNotFound, site);
  Fdisk::Markup markup(pattern);
  markup.Format(file_name);
  return Common::Error(kErrorNotFound, markup.Pattern().c_str(), site);
}

Common::Error WithReason(Common::Error error, const Common::Error& reason) {
  error.SetReason(reason);
  return error;
}

}  // namespace Uefi::Detail
