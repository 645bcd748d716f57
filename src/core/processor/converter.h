// Processor::Converter: byte text in some character encoding to UTF-16 and
// back. ConverterICU wraps an ICU converter (type 0: ICU's default converter
// of the process environment); ConverterUTF8 is the system's own small UTF-8
// codec (type 1), used for the text fields of package headers.
//
//   std::unique_ptr<Processor::Converter> utf8(Processor::Converter::Create(1));
//   Processor::String name;
//   utf8->ToUnicode(name, bytes, size);
#pragma once

#include <cstdint>

#include "core/processor/processor_string.h"

struct UConverter;

namespace Processor {

class Converter {
 public:
  // The largest number of bytes so many UTF-16 units can need.
  virtual std::uint32_t MaxByteCount(std::uint64_t units) = 0;
  virtual std::uint32_t MaxByteCount(const String& text) = 0;
  // Decodes the bytes into the buffer; answers the units written.
  virtual std::uint32_t ToUnicode(char16_t* buffer, std::uint64_t capacity, const char* bytes,
                                  std::uint64_t count) = 0;
  // Decodes the bytes into `out` (callers pass an empty string); answers its length.
  virtual std::uint32_t ToUnicode(String& out, const char* bytes, std::uint64_t count) = 0;
  // Encodes the units; answers the bytes written.
  virtual std::uint32_t FromUnicode(char* buffer, std::uint64_t capacity, const char16_t* units,
                                    std::uint64_t count) = 0;
  virtual std::uint32_t FromUnicode(char* buffer, std::uint64_t capacity, const String& text) = 0;
  // What an unmappable character becomes: 0 substitute, 1 skip, 2 stop with an
  // error. False when the mode is unknown or the converter has no such choice.
  virtual bool SetErrorMode(std::int32_t mode) = 0;
  virtual ~Converter();

  // Type 0: ICU's default converter; 1: UTF-8; any other type: null. The
  // caller owns the result.
  static Converter* Create(std::int32_t type);
};

class ConverterICU final : public Converter {
 public:
  // Opens ICU's converter of that name (null: the default converter); the
  // handle stays null when ICU cannot open it.
  explicit ConverterICU(const char* name);
  ~ConverterICU() override;

  std::uint32_t MaxByteCount(std::uint64_t units) override;
  std::uint32_t MaxByteCount(const String& text) override;
  std::uint32_t ToUnicode(char16_t* buffer, std::uint64_t capacity, const char* bytes,
                          std::uint64_t count) override;
  std::uint32_t ToUnicode(String& out, const char* bytes, std::uint64_t count) override;
  std::uint32_t FromUnicode(char* buffer, std::uint64_t capacity, const char16_t* units,
                            std::uint64_t count) override;
  std::uint32_t FromUnicode(char* buffer, std::uint64_t capacity, const String& text) override;
  bool SetErrorMode(std::int32_t mode) override;

 private:
  UConverter* converter_;
};

// UTF-8 decoding takes every well-formed sequence (four-byte ones as a
// surrogate pair); any other byte becomes the unit of its own value. Encoding
// writes each UTF-16 unit on its own, surrogates as three-byte sequences.
class ConverterUTF8 final : public Converter {
 public:
  std::uint32_t MaxByteCount(std::uint64_t units) override;
  std::uint32_t MaxByteCount(const String& text) override;
  std::uint32_t ToUnicode(char16_t* buffer, std::uint64_t capacity, const char* bytes,
                          std::uint64_t count) override;
  std::uint32_t ToUnicode(String& out, const char* bytes, std::uint64_t count) override;
  std::uint32_t FromUnicode(char* buffer, std::uint64_t capacity, const char16_t* units,
                            std::uint64_t count) override;
  std::uint32_t FromUnicode(char* buffer, std::uint64_t capacity, const String& text) override;
  bool SetErrorMode(std::int32_t mode) override;
};

}  // namespace Processor
