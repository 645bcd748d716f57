// The variant record: construction, copying, clearing, the type check and the
// two errors of reading a variant the wrong way.
#include "core/processor/variant.h"

#include <cstring>

#include "core/catalogue/message_ids.h"
#include "core/format/processor/processor_message_format.h"
#include "core/processor/string_enum.h"
#include "core/processor/variant_allocator.h"

namespace Processor {

// An empty buffer still gets one byte of storage, so Bytes() is not null, and the source pointer
// is not read when size is 0.
BinaryBuffer::BinaryBuffer(const void* bytes, std::uint32_t size)
    : size_(size), bytes_(new std::uint8_t[size > 0 ? size : 1]) {
  if (size > 0) std::memcpy(bytes_, bytes, size);
}

BinaryBuffer::~BinaryBuffer() { delete[] bytes_; }

Variant::Variant(const icu::UnicodeString& text) : type_(TString) {
  value_.s = Allocator::NewString(text);
}

// Null text gives a TString variant holding an empty string, not a TEmpty one.
Variant::Variant(const char16_t* text) : type_(TString) {
  value_.s = Allocator::NewString(text != nullptr ? icu::UnicodeString(text) : String());
}

Variant::Variant(const Common::Error& error) : type_(TError) {
  value_.error = new Common::Error(error);
}

// Both types keep their number in the same double field, so changing the tag is enough.
Variant Variant::Date(double udate) noexcept {
  Variant v(udate);
  v.type_ = TDate;
  return v;
}

// The tag is set last: if the pool throws, the variant is still TEmpty and its destructor has
// nothing to free.
Variant Variant::Identifier(std::string_view text) {
  Variant v;
  v.value_.id = Allocator::NewNarrowString(text);
  v.type_ = TIdentifier;
  return v;
}

Variant Variant::Binary(const void* bytes, std::uint32_t size) {
  Variant v;
  // The buffer starts with a count of 1, which the variant takes over, so no AddRef follows.
  v.value_.binary = new BinaryBuffer(bytes, size);
  v.type_ = TBinary;
  return v;
}

Variant Variant::Interface(void* object, const InterfaceDescriptor* descriptor) {
  Variant v;
  // A null object or descriptor is still stored as TInterface but without a reference; CopyFrom
  // and Clear make the same test, which keeps the count balanced.
  if (object != nullptr && descriptor != nullptr) descriptor->AddRef(object);
  v.value_.object = object;
  v.aux_ = descriptor;
  v.type_ = TInterface;
  return v;
}

// The bits are stored unchecked, so the type must not be one that owns a pointer: with TString,
// Clear would hand the bits to the pool as a string.
Variant Variant::Raw(std::int32_t type, std::uint64_t bits) noexcept {
  Variant v;
  v.value_.bits = bits;
  v.type_ = static_cast<Type>(type);
  return v;
}

// Copies the fields bit by bit, then replaces or counts whatever the type owns, so that both
// variants can be cleared independently. The old value is not released, so the target must own
// nothing, as in the copy constructor.
void Variant::CopyFrom(const Variant& other) {
  value_ = other.value_;
  aux_ = other.aux_;
  type_ = other.type_;
  switch (type_) {
    case TString:
      value_.s = Allocator::NewString(*other.value_.s);
      break;
    case TIdentifier:
      value_.id = Allocator::NewNarrowString(*other.value_.id);
      break;
    case TInterface:
      if (value_.object != nullptr && aux_ != nullptr) aux_->AddRef(value_.object);
      break;
    case TBinary:
      // The buffer's bytes are shared between copies, unlike strings and errors, which are
      // duplicated.
      if (value_.binary != nullptr) value_.binary->AddRef();
      break;
    case TError:
      value_.error = new Common::Error(*other.value_.error);
      break;
    default:
      break;
  }
}

Variant::Variant(const Variant& other) : type_(TEmpty) { CopyFrom(other); }

Variant::Variant(Variant&& other) noexcept
    : value_(other.value_), aux_(other.aux_), type_(other.type_) {
  // The source keeps its old pointer bits, but as TEmpty it no longer frees them.
  other.type_ = TEmpty;
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is made before the old value is touched, so an allocation that throws leaves this
    // variant unchanged.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test a self-move would clear the value and then take over the emptied fields.
  if (this != &other) {
    Clear();
    value_ = other.value_;
    aux_ = other.aux_;
    type_ = other.type_;
    other.type_ = TEmpty;
  }
  return *this;
}

Variant::~Variant() { Clear(); }

// Frees according to the tag, then resets all three fields, so a second call does nothing. The
// destructor and move assignment both rely on it.
void Variant::Clear() noexcept {
  switch (type_) {
    case TString:
      Allocator::FreeString(value_.s);
      break;
    case TIdentifier:
      Allocator::FreeNarrowString(value_.id);
      break;
    case TInterface:
      if (value_.object != nullptr && aux_ != nullptr) aux_->Release(value_.object);
      break;
    case TBinary:
      Release(value_.binary);
      break;
    case TError:
      delete value_.error;
      break;
    default:
      break;
  }
  value_.bits = 0;
  aux_ = nullptr;
  type_ = TEmpty;
}

// Returns a copy, and a default-constructed error when the variant holds another type, so reading
// it needs no CheckType first.
Common::Error Variant::ErrorValue() const {
  return type_ == TError && value_.error != nullptr ? *value_.error : Common::Error();
}

// The match is exact, with no conversion between number types: a TLong holding 3 fails a check for
// TULong.
void Variant::CheckType(Type type) const {
  if (type_ != type) FormatGetValueError(*this, type);
}

// Raw can produce types outside 0 to 13; for those this throws 0x10073, which then also replaces
// the two errors below, since they name the variant's type first.
std::string VariantTypeName(std::int32_t type) { return VariantTypeEnum().ToString(type); }

namespace {

constexpr const char* kVariantSource = "processor/utils/variant";

Common::ErrorSite VariantSite(const char* function, std::uint32_t line) {
  return Common::ErrorSite{Common::SiteFileBase(kVariantSource) + line, kVariantSource, function,
                           line};
}

[[noreturn]] void ThrowVariantError(std::uint32_t code, MessageId message,
                                    const Variant (&arguments)[3], const Common::ErrorSite& site) {
  String text = FormatMessage(CatalogueString(message), arguments, 3);
  throw Variant::Error(Common::Error(code, text.getTerminatedBuffer(), site));
}

}  // namespace

// The order of the arguments belongs to the message text: requested type, held type, value.
// FormatConversionError uses another order: held type, value, target type.
void FormatGetValueError(const Variant& variant, Variant::Type requested) {
  const Variant arguments[] = {Variant::Identifier(VariantTypeName(requested)),
                               Variant::Identifier(VariantTypeName(variant.GetType())), variant};
  ThrowVariantError(0xF0002, MSG_VARIANT_GET_VALUE_FAILED, arguments,
                    VariantSite("FormatGetValueError", 46));
}

void FormatConversionError(const Variant& variant, Variant::Type target) {
  const Variant arguments[] = {Variant::Identifier(VariantTypeName(variant.GetType())), variant,
                               Variant::Identifier(VariantTypeName(target))};
  ThrowVariantError(0xF0001, MSG_VARIANT_CONVERSION_FAILED, arguments,
                    VariantSite("FormatConversionError", 39));
}

}  // namespace Processor
