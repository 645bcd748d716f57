// The token scanner of the text XML reader. It reads its input file in pieces
// and keeps only the unconsumed tail, so memory follows the longest token. It
// folds white space outside preserved content: a run becomes one space where
// it separates data, and vanishes at the edges of elements and values.
// Internal to src/files/xml.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/common_string.h"
#include "files/iface/file.h"

namespace XmlText {
// Appends one code point: a surrogate pair from U+10000, one unit below.
void AppendCodePoint(Common::String& out, char32_t value);
// Decodes the well-formed UTF-8 the reader accepts (TAB, LF, CR, 0x20 and up;
// no overlong forms, surrogates, U+FFFE or U+FFFF) into out. Returns n, or the
// offset of the first byte of the first sequence that is not accepted.
std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t n, Common::String& out);
}  // namespace XmlText

class XmlScanner {
 public:
  enum class Token {
    kEnd,         // end of the document
    kError,       // a scanning error at the token's position
    kStartName,   // "<" name
    kStartEnd,    // ">"
    kEmptyEnd,    // "/>"
    kEndName,     // "</" name
    kAttrName,    // attribute name inside a tag
    kValueStart,  // "=" and the opening quote
    kData,        // character data (Data())
    kBinaryMagic  // the file starts with "BXML"
  };

  explicit XmlScanner(i_file& file) : file_(file) {}
  XmlScanner(const XmlScanner&) = delete;
  XmlScanner& operator=(const XmlScanner&) = delete;

  Token Next();
  const std::string& Name() const { return name_; }
  const Common::String& Data() const { return data_; }
  void SetPreserve(bool on) { preserve_ = on; }

  // Position of the start of the last token: 1-based line and column.
  std::int32_t Line() const { return line_; }
  std::int32_t Column() const { return column_ + 1; }

 private:
  enum class Context {
    kProbe,
    kContent,
    kCdata,
    kTag,
    kValueDq,
    kValueSq,
    kComment,
    kPi,
    kDoctype
  };
  enum class Space { kSuppress, kNone, kPending };
  static constexpr Token kNoToken = static_cast<Token>(-1);

  Token Probe();
  Token ScanContent();
  Token ScanMarkup();
  Token ScanTag();
  Token ScanValue(char quote);
  Token ScanCdata();
  Token ScanReference();
  Token SkipComment();
  Token SkipInstruction();
  Token SkipDoctype();
  Token ScanDataRun(const bool* inRun);
  Token EndOrError();
  Token SpaceFirst();
  Token MakeData(std::size_t begin, std::size_t end);

  void ScanName(std::size_t nameOffset);
  void SkipSpace();
  bool Refill();
  bool Available(std::size_t count);
  bool Matches(const char* literal, std::size_t length);
  int PeekAt(std::size_t offset);
  bool AtEndMarker() const;
  void MarkStart(std::size_t position);
  void StartData();

  i_file& file_;
  std::string buffer_;
  std::size_t position_ = 0;  // scan position in buffer_
  std::size_t start_ = 0;     // start of the token being scanned
  bool eof_ = false;
  bool firstRead_ = true;
  Context context_ = Context::kProbe;
  Space space_ = Space::kSuppress;
  bool preserve_ = false;
  std::int32_t line_ = 1;
  std::int32_t column_ = 0;
  std::string name_;
  Common::String data_;
};
