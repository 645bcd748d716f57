// The variant's conversions to text and to a number, and the process-wide
// holder of the formatters they use.
#include <cmath>
#include <memory>

#include "core/format/processor/date_format.h"
#include "core/format/processor/processor_number_format.h"
#include "core/format/processor/processor_size_format.h"
#include "core/processor/singleton.h"
#include "core/processor/variant.h"
#include "core/text/base64.h"

namespace Processor {
namespace {

// The formatters of the conversions, built once per process in this order.
class FormattersHolder : public RefObject {
 public:
  const NumberFormat& Hex() const { return *hex_; }
  const NumberFormat& Decimal() const { return *decimal_; }
  const NumberFormat& Icu() const { return *icu_; }
  const SizeFormat& Size() const { return *size_; }

 protected:
  FormattersHolder()
      : hex_(CreateNumberFormat(1)),
        decimal_(CreateNumberFormat(2)),
        icu_(CreateNumberFormat(0)),
        size_(CreateSizeFormat()) {}
  ~FormattersHolder() override = default;

 private:
  // Declaration order decides the order of construction, so keep it in step with the initializer
  // list.
  std::unique_ptr<NumberFormat> hex_;
  std::unique_ptr<NumberFormat> decimal_;
  std::unique_ptr<NumberFormat> icu_;
  std::unique_ptr<SizeFormat> size_;
};

using Formatters = SingletonHold<FormattersHolder>;

// Digits of other scripts do not count.
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The value of an interface variant as `type`, through its value provider.
Variant ProvidedValue(const Variant& variant, Variant::Type type) {
  InterfacePtr self = variant.InterfaceValue();
  if (self.object == nullptr || self.descriptor == nullptr) FormatConversionError(variant, type);
  InterfacePtr provider;
  // The object is already a value provider. It gets an extra reference here, so that ReleaseOnExit
  // has one to give back on this path too.
  if (self.descriptor->Identifier() == kValueProviderId) {
    self.descriptor->AddRef(self.object);
    provider = self;
  } else if (BaseObject* base = self.descriptor->Base(self.object)) {
    // The base object is needed only for the query and is released at once; the found interface is
    // then handed to CastInterface, which takes over its reference.
    InterfacePtr found = base->QueryInterface(kValueProviderId);
    base->Release();
    if (found.object != nullptr) provider = CastInterface(found, kValueProviderId);
  }
  if (provider.object == nullptr) FormatConversionError(variant, type);
  // Gives the provider back on every exit, including an exception from GetValue or CheckType.
  struct ReleaseOnExit {
    InterfacePtr p;
    ~ReleaseOnExit() { ReleaseInterface(p); }
  } hold{provider};
  Variant value = static_cast<ValueProvider*>(provider.object)->GetValue(type);
  value.CheckType(type);
  return value;
}

String Base64Text(const BinaryBuffer* buffer) {
  if (buffer == nullptr || buffer->Size() == 0) return String();
  // Four characters for each started group of three bytes: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EncodeBase64 does not check the size, so it must be right beforehand.
  std::u16string text(4 * ((buffer->Size() + 2) / 3), u'\0');
  char16_t* end = EncodeBase64(text.data(), buffer->Bytes(), buffer->Bytes() + buffer->Size(),
                               kBase64Alphabet, true);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return String(text);
}

}  // namespace

// Consumes the reference in `p`: the caller goes on with the result only. A null pointer or a
// matching identifier comes back unchanged, with its reference.
InterfacePtr CastInterface(const InterfacePtr& p, std::uint32_t id) {
  if (p.object == nullptr || p.descriptor == nullptr || p.descriptor->Identifier() == id) return p;
  InterfacePtr cast = p.descriptor->Cast(p.object, id);
  // Released after the cast, since this may be the last reference to the object being cast.
  ReleaseInterface(p);
  return cast;
}

String Variant::ToString() const {
  String out;
  switch (type_) {
    case TString:
      return *value_.s;
    case TLong64:
    case TULong64:
      // The temporary hold lasts to the end of the full expression, so it covers the Format call.
      Formatters()->Decimal().Format(out, *this, 0);
      return out;
    case TLong:
    case TULong:
    case TDouble:
      Formatters()->Icu().Format(out, *this, 0);
      return out;
    case TDate:
      // A date of exactly 0 converts to empty text.
      if (value_.d != 0) {
        std::unique_ptr<DateFormat> format(CreateDateTimeFormat(0));
        format->Format(out, &value_.d);
      }
      return out;
    case TBool:
      return String(value_.b != 0 ? u"true" : u"false");
    case TBinary:
      return Base64Text(value_.binary);
    case TIdentifier:
      return String(value_.id->c_str());
    case TEmpty:
      return out;
    case TInterface:
      return ProvidedValue(*this, TString).StringValue();
    default:
      FormatConversionError(*this, TString);
  }
}

double Variant::AsDouble() const {
  double value = 0;
  switch (type_) {
    // A date is stored as a double and is returned as that raw number.
    case TDate:
    case TDouble:
      return value_.d;
    case TLong:
      return value_.l;
    case TULong:
      return value_.ul;
    case TLong64:
      // Beyond 2^53 a double cannot hold every integer: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(value_.l64);
    case TULong64:
      return static_cast<double>(value_.ul64);
    case TBool:
      return value_.b != 0 ? 1 : 0;
    case TString:
      if (!TryParseNumber(*value_.s, value)) FormatConversionError(*this, TDouble);
      return value;
    case TIdentifier: {
      const String wide(value_.id->c_str());
      // The error carries the widened text as a string variant, not the identifier.
      if (!TryParseNumber(wide, value)) FormatConversionError(Variant(wide), TDouble);
      return value;
    }
    case TInterface:
      return ProvidedValue(*this, TDouble).DoubleValue();
    // Empty and binary variants end here, although ToString has a text for both.
    default:
      FormatConversionError(*this, TDouble);
  }
}

// Tries a plain number first and then a size with a unit; either must use up the whole trimmed
// text. On false, `value` may still have been overwritten by a parser, so callers must go by the
// result alone.
bool TryParseNumber(const icu::UnicodeString& text, double& value) {
  String trimmed(text);
  trimmed.trim();
  // The first character must be a digit, so "-5" and ".5" are refused before a parser runs.
  if (trimmed.isEmpty() || !IsAsciiDigit(trimmed.charAt(0))) return false;
  Formatters formatters;
  std::int32_t consumed = 0;
  value = formatters->Decimal().Parse(trimmed, &consumed);
  if (consumed == trimmed.length()) return true;
  // Starts again from the first character, not from where the decimal parser stopped.
  value = formatters->Size().Parse(trimmed, &consumed, kSizeUnitBytes);
  return consumed == trimmed.length();
}

}  // namespace Processor
