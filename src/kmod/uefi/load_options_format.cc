// The text dump of a load option and the UTF-16 string image.
#include <memory>

#include "core/text/fixed_number.h"
#include "kmod/uefi/load_options.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char16_t* kUnknown = u"Unknown";

void AppendLine(Common::String& text, const char16_t* label, const Common::String& value) {
  text.append(label).append(u" ").append(value).append(u"\r\n");
}

Common::String Decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so 24 units leave room for the NUL that ends the
  // returned string.
  char16_t buffer[24] = {};
  FormatDecimalQword(buffer, value, kFormatNul);
  return buffer;
}

Common::String DecimalWord(std::uint16_t value) {
  char16_t buffer[8] = {};
  FormatDecimalWord(buffer, value, kFormatNul);
  return buffer;
}

}  // namespace

// Each getter runs in the condition of its own line, before its output variable is read, so one
// failure affects that line alone and the dump goes on.
Common::Error FormatLoadOptions(const std::shared_ptr<LoadOptions>& option, Common::String& text) {
  Common::String description, path;
  Common::Guid guid;
  std::uint32_t number = 0;
  std::uint64_t start = 0, size = 0;
  AppendLine(text, u"Description:", option->GetDescription(description) ? kUnknown : description);
  AppendLine(text, u"Path:", option->GetPath(path) ? kUnknown : path);
  AppendLine(text, u"GUID:",
             option->GetPartitionGUID(guid)
                 ? kUnknown
                 : Detail::WidenBytes(Common::Guid::ToString(guid).c_str()));
  AppendLine(text, u"Partition number:",
             option->GetPartitionNumber(number)
                 ? kUnknown
                 : DecimalWord(static_cast<std::uint16_t>(number & 0xFFFF)));
  AppendLine(text, u"Begin:", option->GetPartitionStart(start) ? kUnknown : Decimal(start));
  AppendLine(text, u"Partition Size:", option->GetPartitionSize(size) ? kUnknown : Decimal(size));
  text.append(u"\r\n").append(16, u'-').append(u"\r\n\r\n");
  return {};
}

Common::Error LoadOptionsImpl::Dump(Common::String& text) {
  // The formatter wants a shared_ptr, so it gets a copy of this object. The copy shares the nodes,
  // which is harmless because only getters are called on it.
  return FormatLoadOptions(std::make_shared<LoadOptionsImpl>(*this), text);
}

void AppendString(std::vector<std::uint8_t>& out, const Common::String& text) {
  for (char16_t unit : text) {
    // DataCursor::ReadString ends at the first NUL, so units written behind one would be taken for
    // the start of the node list. "Linux" becomes 12 bytes, an empty string 2.
    if (unit == 0) break;
    Detail::AppendLe(out, static_cast<std::uint16_t>(unit));
  }
  Detail::AppendLe(out, std::uint16_t{0});
}

}  // namespace Uefi
