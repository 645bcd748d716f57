// Processor::Variant, the tagged value of the processor library: the argument
// type of the message formatters. String-valued variants take their string
// objects from a process-wide pool (Variant::Allocator), so most of them cost
// no heap allocation.
//
//   Processor::Variant args[] = {Processor::Variant(3u), Processor::String(u"a.txt")};
//   Processor::String text = args[0].ToString();        // "3"
//   args[1].CheckType(Processor::Variant::TString);       // throws Variant::Error otherwise
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error.h"
#include "core/processor/interface.h"
#include "core/processor/processor_string.h"
#include "core/processor/ref_object.h"

namespace Processor {

// A counted byte buffer, the value of a TBinary variant.
class BinaryBuffer : public RefObject {
 public:
  BinaryBuffer(const void* bytes, std::uint32_t size);
  std::uint32_t Size() const noexcept { return size_; }
  const std::uint8_t* Bytes() const noexcept { return bytes_; }

 protected:
  ~BinaryBuffer() override;

 private:
  std::uint32_t size_;
  std::uint8_t* bytes_;
};

class Variant {
 public:
  enum Type : std::int32_t {
    TDate = 0,
    TDouble = 1,
    TLong = 2,
    TULong = 3,
    TString = 4,
    TLong64 = 5,
    TULong64 = 6,
    TInterface = 7,
    TBinary = 8,
    TIdentifier = 9,
    TBool = 10,
    TVariant = 11,
    TError = 12,
    TEmpty = 13,
  };

  // The error a variant throws when it is read as something it does not hold.
  class Error : public Common::Error {
   public:
    explicit Error(const Common::Error& error) : Common::Error(error) {}
  };

  class Allocator;

  Variant() noexcept : type_(TEmpty) {}
  Variant(double value) noexcept : type_(TDouble) { value_.d = value; }
  Variant(std::int32_t value) noexcept : type_(TLong) { value_.l = value; }
  Variant(std::uint32_t value) noexcept : type_(TULong) { value_.ul = value; }
  Variant(std::int64_t value) noexcept : type_(TLong64) { value_.l64 = value; }
  Variant(std::uint64_t value) noexcept : type_(TULong64) { value_.ul64 = value; }
  Variant(bool value) noexcept : type_(TBool) { value_.b = value ? 1 : 0; }
  Variant(const icu::UnicodeString& text);
  Variant(const char16_t* text);
  Variant(const char* text) = delete;  // say Identifier(...) or String(...)
  explicit Variant(const Common::Error& error);

  static Variant Date(double udate) noexcept;
  static Variant Identifier(std::string_view text);
  static Variant Binary(const void* bytes, std::uint32_t size);
  // Takes one reference to the object through its descriptor.
  static Variant Interface(void* object, const InterfaceDescriptor* descriptor);
  // A variant of any type value with raw 64 value bits, for types that carry
  // nothing to own (TVariant and values outside the enumeration).
  static Variant Raw(std::int32_t type, std::uint64_t bits) noexcept;

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  // Gives the value back (strings to the pool, references released); the
  // variant is then TEmpty.
  void Clear() noexcept;

  Type GetType() const noexcept { return type_; }

  // Typed readers: they read the value field as the type; call CheckType first
  // unless the type is known.
  double DoubleValue() const noexcept { return value_.d; }
  std::int32_t LongValue() const noexcept { return value_.l; }
  std::uint32_t ULongValue() const noexcept { return value_.ul; }
  std::int64_t Long64Value() const noexcept { return value_.l64; }
  std::uint64_t ULong64Value() const noexcept { return value_.ul64; }
  std::uint8_t BoolByte() const noexcept { return value_.b; }
  const String& StringValue() const noexcept { return *value_.s; }
  const std::string& IdentifierValue() const noexcept { return *value_.id; }
  const BinaryBuffer* BinaryValue() const noexcept { return value_.binary; }
  Common::Error ErrorValue() const;
  InterfacePtr InterfaceValue() const noexcept { return {value_.object, aux_}; }
  std::uint64_t Bits() const noexcept { return value_.bits; }

  // Returns when the variant holds `type`; throws the get-value error
  // (Variant::Error, code 0xF0002) otherwise.
  void CheckType(Type type) const;

  // The text form; throws the conversion error (0xF0001) for types without one.
  String ToString() const;
  // The value as a number; throws the conversion error for types without one.
  double AsDouble() const;

 private:
  void CopyFrom(const Variant& other);

  union Value {
    double d;
    std::int32_t l;
    std::uint32_t ul;
    std::int64_t l64;
    std::uint64_t ul64;
    std::uint8_t b;
    String* s;
    std::string* id;
    void* object;
    BinaryBuffer* binary;
    Common::Error* error;
    std::uint64_t bits;
  } value_{.bits = 0};
  const InterfaceDescriptor* aux_ = nullptr;
  Type type_;
};

// Reads a number with an optional size unit from the start of the trimmed text
// ("42", "0x1F", "1.5", "10 KB"); true when the whole text was read.
bool TryParseNumber(const icu::UnicodeString& text, double& value);

// The errors of reading a variant as a type it does not hold, or of converting
// it to one it has no form for; both throw Variant::Error.
[[noreturn]] void FormatGetValueError(const Variant& variant, Variant::Type requested);
[[noreturn]] void FormatConversionError(const Variant& variant, Variant::Type target);

// The name of a type value ("TString"); throws 0x10073 for a value outside the
// enumeration.
std::string VariantTypeName(std::int32_t type);

}  // namespace Processor
