// The default subformat of the processor formatter: "{0}" rendered by the
// argument's type.
#include "core/format/processor/error_format.h"
#include "core/format/processor/processor_subformats.h"
#include "core/processor/interface.h"

namespace Processor {
namespace {

constexpr char16_t kUnknown[] = u"<unknown>";
constexpr char16_t kUnknownInterface[] = u"<unknown interface>";

// 8-bit text through ICU's default converter (the platform's code page).
String DecodeDefault(const char* text, std::size_t length) {
  return String(icu::UnicodeString(text, static_cast<int32_t>(length), nullptr));
}

// Gives a visible marker when a date or number format produced no text. String arguments do not
// pass through here, so an empty string stays empty.
void AppendOrUnknown(String& out, const String& text) {
  if (text.isEmpty()) {
    out.append(kUnknown);
  } else {
    out.append(text);
  }
}

// Releases a possibly null interface pointer at the end of a scope.
struct InterfaceHold {
  // Holds one reference, which the destructor gives back. Assigning an empty pointer hands the
  // reference on without releasing it. The struct must not be copied, or both copies would release
  // the same reference.
  InterfacePtr p;
  ~InterfaceHold() { ReleaseInterface(p); }
};

}  // namespace

std::int32_t SubformatSimple::Format(const Variant& argument, String& out, const Segments&) {
  String text;
  switch (argument.GetType()) {
    case Variant::TDate: {
      // Made at the first date and kept for later placeholders, as is the number format below.
      if (date_ == nullptr) date_.reset(CreateDateTimeFormat(0));
      const double time = argument.DoubleValue();
      date_->Format(text, &time);
      AppendOrUnknown(out, text);
      break;
    }
    case Variant::TDouble:
    case Variant::TLong:
    case Variant::TULong:
    case Variant::TLong64:
    case Variant::TULong64:
      if (number_ == nullptr) number_.reset(CreateNumberFormat(0));
      number_->Format(text, argument, 0);
      AppendOrUnknown(out, text);
      break;
    case Variant::TString:
      out.append(argument.StringValue());
      break;
    case Variant::TInterface:
      AppendInterface(argument, out);
      break;
    case Variant::TBinary:
      out.append(u"<binary data>");
      break;
    case Variant::TIdentifier:
      out.append(
          DecodeDefault(argument.IdentifierValue().data(), argument.IdentifierValue().size()));
      break;
    case Variant::TBool:
      out.append(argument.BoolByte() != 0 ? u"true" : u"false");
      break;
    case Variant::TError:
      out.append(ErrorFullText(argument.ErrorValue()));
      break;
    case Variant::TEmpty:
      out.append(u"<void>");
      break;
    default:
      out.append(kUnknown);
      break;
  }
  return out.length();
}

// An object is shown by its "Name" property.
void SubformatSimple::AppendInterface(const Variant& argument, String& out) {
  // The argument keeps its own reference to this interface, so it is not released here. From it
  // the path runs through the base object, its named properties and the "Name" property to the
  // value.
  const InterfacePtr self = argument.InterfaceValue();
  if (self.object == nullptr || self.descriptor == nullptr) {
    out.append(kUnknownInterface);
    return;
  }
  BaseObject* base = self.descriptor->Base(self.object);
  if (base == nullptr) {
    out.append(kUnknownInterface);
    return;
  }
  InterfaceHold properties{
      CastInterface(base->QueryInterface(kNamedPropertiesId), kNamedPropertiesId)};
  // Released only after the query, which needs the base object. From here on `properties` keeps
  // what the query returned.
  base->Release();
  if (properties.p.object == nullptr) {
    out.append(kUnknownInterface);
    return;
  }
  auto* named = static_cast<NamedProperties*>(properties.p.object);
  InterfaceHold property{named->FindProperty("Name")};
  // An object without a "Name" property adds nothing, unlike the failures above, which write a
  // marker.
  if (property.p.object == nullptr) return;
  InterfaceHold value{CastInterface(property.p, kPropertyValueId)};
  // Without this the destructor of `property` would release the same reference a second time.
  property.p = InterfacePtr{};  // CastInterface took over its reference
  if (value.p.object == nullptr) return;
  auto* holder = static_cast<PropertyValue*>(value.p.object);
  const Variant v = holder->Value();
  if (v.GetType() == Variant::TString) {
    out.append(v.StringValue());
  } else {
    // A name that is not a string is shown by its type name in angle brackets, or as "<>" when the
    // type name is null.
    const char* name = holder->TypeName();
    out.append(u'<');
    if (name != nullptr) out.append(DecodeDefault(name, std::char_traits<char>::length(name)));
    out.append(u'>');
  }
}

}  // namespace Processor
