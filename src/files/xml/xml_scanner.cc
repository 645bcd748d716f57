/*
 * Splits XML text into tokens, one per call of Next, with context_ choosing the routine that reads
 * the next bytes. The buffer holds the current token from start_ and the unread input from
 * position_; Refill drops what lies before start_ and shifts both, so pointers and indexes taken
 * earlier must be loaded again after any call that may refill. The end of the input is an extra
 * NUL byte, which stops the scanning loops without a separate length check. White space is folded
 * through space_: a pending space is put before the next data, a suppressed one vanishes.
 */
#include <cstring>

#include "files/xml/xml_scanner_impl.h"

namespace {

constexpr std::size_t kReadPiece = 32768;
// The first reads take no more than the magic, so that for a binary file the file is positioned
// right after "BXML", where ReadBinaryXml continues without this buffer.
constexpr std::size_t kProbeBytes = 4;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct ByteClasses {
  bool content[256] = {};  // a run of character data in content
  bool valueDq[256] = {};  // ... in a double-quoted attribute value
  bool valueSq[256] = {};  // ... in a single-quoted attribute value
  bool cdata[256] = {};    // ... in a CDATA section
  bool nameStart[256] = {};
  bool name[256] = {};
};

constexpr ByteClasses MakeClasses() {
  ByteClasses k;
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // Space is left out because it is folded separately. Bytes from 0x80 up are let through here
    // and checked when the run is decoded.
    k.content[c] = c > 0x20 && c != '&' && c != '<';
    k.valueDq[c] = k.content[c] && c != '"';
    k.valueSq[c] = k.content[c] && c != '\'';
    // Tab and line breaks are left out; ScanCdata handles them one by one.
    k.cdata[c] = c >= 0x20 && c != ']';
    // Names are ASCII only.
    k.nameStart[c] = letter || c == '_' || c == ':';
    k.name[c] = letter || digit || c == '-' || c == '.' || c == '_' || c == ':';
  }
  return k;
}

constexpr ByteClasses kClasses = MakeClasses();

// PeekAt gives -1 past the end, which must not index the table.
bool IsNameStart(int c) { return c >= 0 && kClasses.nameStart[c]; }
int DigitValue(int c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- input --------------------------------------------------------------

void XmlScanner::MarkStart(std::size_t position) {
  // Counts lines and columns over the bytes being left behind; the column advances per byte, not
  // per character. The arithmetic is unsigned so that a huge input wraps instead of overflowing a
  // signed value.
  std::uint32_t line = static_cast<std::uint32_t>(line_);
  std::uint32_t column = static_cast<std::uint32_t>(column_);
  const char* bytes = buffer_.data();
  for (std::size_t i = start_; i < position; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      ++line;
      column = 0;
    } else if (c == '\t') {
      // Moves to the next multiple of eight: 3 becomes 8, 8 becomes 16.
      column = (column | 7) + 1;
    } else {
      ++column;
    }
  }
  line_ = static_cast<std::int32_t>(line);
  column_ = static_cast<std::int32_t>(column);
  start_ = position;
}

// Everything before the current token is dropped; a read that brings nothing
// (end of file or a failure the file keeps) ends the input with a NUL byte.
bool XmlScanner::Refill() {
  if (eof_) return false;
  buffer_.erase(0, start_);
  position_ -= start_;
  start_ = 0;
  // While probing, a short read is followed by a request for just the rest: after one byte, three
  // more.
  const std::size_t piece = firstRead_ ? kProbeBytes - buffer_.size() : kReadPiece;
  const std::size_t kept = buffer_.size();
  buffer_.resize(kept + piece);
  std::uint64_t done = 0;
  file_.Read(buffer_.data() + kept, piece, done);
  if (done > piece) done = piece;
  buffer_.resize(kept + static_cast<std::size_t>(done));
  // The marker counts as new input, so this call still returns true and the caller looks at the
  // buffer once more. Later calls return false.
  if (done == 0) {
    eof_ = true;
    buffer_.push_back('\0');
  }
  return true;
}

bool XmlScanner::Available(std::size_t count) {
  // Refill may move position_, so the distance is computed anew each time.
  while (buffer_.size() - position_ < count && Refill()) {
  }
  return buffer_.size() - position_ >= count;
}

int XmlScanner::PeekAt(std::size_t offset) {
  // Available has to run before the buffer is indexed. The end marker itself reads as 0, and only
  // positions beyond it give -1.
  return Available(offset + 1) ? static_cast<unsigned char>(buffer_[position_ + offset]) : -1;
}

bool XmlScanner::Matches(const char* literal, std::size_t length) {
  return Available(length) && std::memcmp(buffer_.data() + position_, literal, length) == 0;
}

bool XmlScanner::AtEndMarker() const {
  // A NUL byte inside the file is not taken for the end: the marker exists only after eof_ is set
  // and is the last byte.
  return eof_ && position_ + 1 == buffer_.size() && buffer_[position_] == '\0';
}

void XmlScanner::StartData() {
  data_.clear();
  // "a  b" comes out as "a" and then " b": a run of white space turns into one space at the front
  // of the next piece.
  if (space_ == Space::kPending) data_.push_back(u' ');
  space_ = Space::kNone;
}

// ---- tokens -------------------------------------------------------------

XmlScanner::Token XmlScanner::Next() {
  for (;;) {
    // Marking first fixes the reported line and column at the token's start and lets Refill
    // discard all earlier input.
    MarkStart(position_);
    // The routines below read the byte at position_ unchecked; this provides one, if only the end
    // marker.
    if (position_ == buffer_.size()) Refill();
    Token token = kNoToken;
    switch (context_) {
      case Context::kProbe:
        token = Probe();
        break;
      case Context::kContent:
        token = ScanContent();
        break;
      case Context::kTag:
        token = ScanTag();
        break;
      case Context::kValueDq:
        token = ScanValue('"');
        break;
      case Context::kValueSq:
        token = ScanValue('\'');
        break;
      case Context::kCdata:
        token = ScanCdata();
        break;
      case Context::kComment:
        token = SkipComment();
        break;
      case Context::kPi:
        token = SkipInstruction();
        break;
      case Context::kDoctype:
        token = SkipDoctype();
        break;
    }
    // Comments, folded white space and the like give no token, so the loop goes on in the context
    // they left.
    if (token != kNoToken) return token;
  }
}

XmlScanner::Token XmlScanner::Probe() {
  while (buffer_.size() < kProbeBytes && !eof_) Refill();
  // From here on Refill asks for full pieces.
  firstRead_ = false;
  context_ = Context::kContent;
  if (buffer_.size() >= 4 && std::memcmp(buffer_.data(), "BXML", 4) == 0) {
    position_ = 4;
    return Token::kBinaryMagic;
  }
  if (buffer_.size() >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) position_ = 3;
  return kNoToken;
}

XmlScanner::Token XmlScanner::EndOrError() {
  // Reached on a byte the context does not allow. The marker gives kEnd even inside a tag or
  // value; it is TreeBuilder that rejects an end with elements still open.
  if (AtEndMarker()) return Token::kEnd;
  MarkStart(position_);
  return Token::kError;
}

// A start tag or CDATA section met while a space is pending: the space comes
// first as data of its own, and the markup is scanned again.
XmlScanner::Token XmlScanner::SpaceFirst() {
  // position_ stays on the markup and StartData clears the pending space, so the next call passes
  // this point. Without the extra token the space would come after the start tag and land in the
  // child's text instead of the parent's.
  StartData();
  return Token::kData;
}

XmlScanner::Token XmlScanner::MakeData(std::size_t begin, std::size_t end) {
  StartData();
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data()) + begin;
  const std::size_t good = XmlText::DecodeUtf8(bytes, end - begin, data_);
  // A shorter decoded length means malformed UTF-8, and the error position is moved to the first
  // bad sequence.
  if (good != end - begin) {
    MarkStart(begin + good);
    return Token::kError;
  }
  return Token::kData;
}

XmlScanner::Token XmlScanner::ScanDataRun(const bool* inRun) {
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t n = buffer_.size();
    std::size_t p = position_;
    while (p < n && inRun[bytes[p]]) ++p;
    position_ = p;
    // start_ is left alone, so the run stays whole in the buffer. Decoding waits for its end, and
    // a character split between two reads is therefore not mistaken for a malformed one.
    if (p == n && Refill()) continue;
    return MakeData(start_, position_);
  }
}

void XmlScanner::SkipSpace() {
  for (;;) {
    const char* bytes = buffer_.data();
    const std::size_t n = buffer_.size();
    std::size_t p = position_;
    while (p < n && IsSpace(bytes[p])) ++p;
    position_ = p;
    if (p < n) return;
    // Skipped space is not needed again; marking it lets Refill drop it, so a long stretch does
    // not pile up.
    MarkStart(p);
    if (!Refill()) return;
  }
}

void XmlScanner::ScanName(std::size_t nameOffset) {
  // nameOffset is the length of the markup before the name: 0 for an attribute, 1 after "<", 2
  // after "</". Working relative to start_ keeps the name's place across a refill.
  position_ = start_ + nameOffset + 1;  // the first byte is a checked name start
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t n = buffer_.size();
    std::size_t p = position_;
    while (p < n && kClasses.name[bytes[p]]) ++p;
    position_ = p;
    if (p == n && Refill()) continue;
    break;
  }
  // For "</item>" with start_ at 0, position_ is 6 and the length is 6 - 0 - 2 = 4.
  name_.assign(buffer_, start_ + nameOffset, position_ - start_ - nameOffset);
}

XmlScanner::Token XmlScanner::ScanContent() {
  const unsigned char c = static_cast<unsigned char>(buffer_[position_]);
  if (IsSpace(c)) {
    if (!preserve_) {
      SkipSpace();
      // A suppressed space stays suppressed, which drops the white space right after a start tag.
      if (space_ == Space::kNone) space_ = Space::kPending;
      return kNoToken;
    }
    for (;;) {
      std::size_t p = position_;
      while (p < buffer_.size() && IsSpace(buffer_[p])) ++p;
      position_ = p;
      if (p == buffer_.size() && Refill()) continue;
      break;
    }
    // White space is ASCII, so each byte is one UTF-16 unit and needs no decoding.
    data_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                 buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
    return Token::kData;
  }
  if (c == '<') return ScanMarkup();
  if (c == '&') return ScanReference();
  if (c < 0x20) return EndOrError();
  return ScanDataRun(kClasses.content);
}

XmlScanner::Token XmlScanner::ScanMarkup() {
  const int next = PeekAt(1);
  if (next == '/') {
    if (!IsNameStart(PeekAt(2))) return Token::kError;
    ScanName(2);
    context_ = Context::kTag;
    // Drops a space pending before the end tag, and lets white space after the element count
    // again.
    space_ = Space::kNone;
    return Token::kEndName;
  }
  if (IsNameStart(next)) {
    // In "x <b/> y" the parent receives "x", then " " before the child and " y" after it.
    if (space_ == Space::kPending) return SpaceFirst();
    ScanName(1);
    context_ = Context::kTag;
    space_ = Space::kSuppress;
    return Token::kStartName;
  }
  if (next == '!') {
    if (Matches("<!--", 4)) {
      // space_ is untouched, so white space on both sides of a comment still folds into one space.
      position_ += 4;
      context_ = Context::kComment;
      return kNoToken;
    }
    if (Matches("<![CDATA[", 9)) {
      if (space_ == Space::kPending) return SpaceFirst();
      position_ += 9;
      context_ = Context::kCdata;
      space_ = Space::kNone;
      return kNoToken;
    }
    if (Matches("<!DOCTYPE", 9) && IsSpace(PeekAt(9))) {
      // Nine bytes of the literal and the white space checked after it.
      position_ += 10;
      context_ = Context::kDoctype;
      return kNoToken;
    }
  }
  // This also covers the XML declaration, whose content is not interpreted.
  if (next == '?') {
    position_ += 2;
    context_ = Context::kPi;
    return kNoToken;
  }
  return Token::kError;
}

XmlScanner::Token XmlScanner::ScanTag() {
  const unsigned char c = static_cast<unsigned char>(buffer_[position_]);
  if (IsSpace(c)) {
    SkipSpace();
    return kNoToken;
  }
  if (IsNameStart(c)) {
    ScanName(0);
    return Token::kAttrName;
  }
  if (c == '=') {
    // The equals sign, white space and the opening quote form one token: for an equals sign, a
    // space and a quote, k ends at 2 and three bytes are consumed.
    std::size_t k = 1;
    int quote = PeekAt(k);
    while (IsSpace(quote)) quote = PeekAt(++k);
    if (quote != '"' && quote != '\'') return Token::kError;
    position_ += k + 1;
    context_ = quote == '"' ? Context::kValueDq : Context::kValueSq;
    // Leading white space of a value is dropped.
    space_ = Space::kSuppress;
    return Token::kValueStart;
  }
  // Ends both start and end tags. space_ is not set here: it still tells them apart, suppressing
  // white space after a start tag but not after an end tag.
  if (c == '>') {
    ++position_;
    context_ = Context::kContent;
    return Token::kStartEnd;
  }
  if (c == '/' && PeekAt(1) == '>') {
    position_ += 2;
    context_ = Context::kContent;
    // An empty element has no content, so white space after it belongs to the parent and must
    // count.
    space_ = Space::kNone;
    return Token::kEmptyEnd;
  }
  return EndOrError();
}

XmlScanner::Token XmlScanner::ScanValue(char quote) {
  const unsigned char c = static_cast<unsigned char>(buffer_[position_]);
  if (IsSpace(c)) {
    ++position_;
    // Values are folded whatever preserve_ says: " a  b " becomes "a b", as the closing quote
    // discards the trailing space.
    if (space_ == Space::kNone) space_ = Space::kPending;
    return kNoToken;
  }
  if (c == static_cast<unsigned char>(quote)) {
    ++position_;
    context_ = Context::kTag;
    space_ = Space::kSuppress;
    // The closing quote is not reported; the caller collects data until the next token of the tag
    // arrives.
    return kNoToken;
  }
  if (c == '&') return ScanReference();
  if (c == '<' || c < 0x20) return EndOrError();
  return ScanDataRun(quote == '"' ? kClasses.valueDq : kClasses.valueSq);
}

XmlScanner::Token XmlScanner::ScanCdata() {
  const unsigned char c = static_cast<unsigned char>(buffer_[position_]);
  // These characters are kept as they are in a section, each as a token of its own.
  if (c == '\t' || c == '\n') {
    ++position_;
    StartData();
    data_.push_back(static_cast<char16_t>(c));
    return Token::kData;
  }
  // Carriage returns are dropped, so a CR LF pair becomes a single line feed.
  if (c == '\r') {
    ++position_;
    return kNoToken;
  }
  if (c == ']') {
    const bool end = Matches("]]>", 3);
    // Only one bracket is consumed when the end does not match, so "]]]>" gives "]" and then
    // closes. The closing token normally carries empty data, which adds nothing to the text.
    position_ += end ? 3 : 1;
    StartData();
    if (end) {
      context_ = Context::kContent;
    } else {
      data_.push_back(u']');
    }
    return Token::kData;
  }
  if (c >= 0x20) return ScanDataRun(kClasses.cdata);
  return EndOrError();
}

XmlScanner::Token XmlScanner::ScanReference() {
  if (PeekAt(1) == '#') {
    const bool hex = PeekAt(2) == 'x';
    std::size_t k = hex ? 3 : 2, digits = 0;
    std::uint32_t value = 0;
    for (int d; (d = DigitValue(PeekAt(k), hex)) >= 0; ++k, ++digits) {
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      if (value > 0x10FFFF) value = 0x110000;  // stays too large, cannot wrap
    }
    // For "&#x41;" the loop starts at k = 3, stops at k = 5 with the value 65, and six bytes are
    // consumed.
    if (digits == 0 || value > 0x10FFFF || PeekAt(k) != ';') return Token::kError;
    position_ += k + 1;
    StartData();
    XmlText::AppendCodePoint(data_, value);
    return Token::kData;
  }
  static constexpr struct {
    const char* text;
    std::size_t length;
    char16_t unit;
  } kEntities[] = {{"&amp;", 5, u'&'},
                   {"&apos;", 6, u'\''},
                   {"&gt;", 4, u'>'},
                   {"&lt;", 4, u'<'},
                   {"&quot;", 6, u'"'}};
  for (const auto& entity : kEntities) {
    // The literals include the semicolon, so an unknown or unterminated entity matches none and is
    // an error.
    if (Matches(entity.text, entity.length)) {
      position_ += entity.length;
      StartData();
      data_.push_back(entity.unit);
      return Token::kData;
    }
  }
  return Token::kError;
}

// ---- skipped constructs -------------------------------------------------

XmlScanner::Token XmlScanner::SkipComment() {
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t n = buffer_.size();
    std::size_t p = position_;
    while (p < n && bytes[p] != '-' && (bytes[p] >= 0x20 || IsSpace(bytes[p]))) ++p;
    // Releases the skipped bytes, so a long comment does not fill the buffer, and keeps the error
    // position current.
    MarkStart(p);
    // Must be set before Matches, which compares from position_ and may refill.
    position_ = p;
    if (p == n) {
      if (!Refill()) return EndOrError();
      continue;
    }
    if (bytes[p] != '-') return EndOrError();
    if (Matches("-->", 3)) {
      position_ += 3;
      context_ = Context::kContent;
      return kNoToken;
    }
    // A hyphen that does not start "-->" is ordinary content; stepping over one at a time still
    // finds the end in "--->".
    ++position_;
  }
}

XmlScanner::Token XmlScanner::SkipInstruction() {
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t n = buffer_.size();
    std::size_t p = position_;
    while (p < n && bytes[p] != '?' && (bytes[p] >= 0x20 || IsSpace(bytes[p]))) ++p;
    MarkStart(p);
    position_ = p;
    if (p == n) {
      if (!Refill()) return EndOrError();
      continue;
    }
    if (bytes[p] != '?') return EndOrError();
    if (Matches("?>", 2)) {
      position_ += 2;
      context_ = Context::kContent;
      return kNoToken;
    }
    ++position_;
  }
}

XmlScanner::Token XmlScanner::SkipDoctype() {
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t n = buffer_.size();
    std::size_t p = position_;
    while (p < n && bytes[p] != '>' && bytes[p] != '[' && (bytes[p] >= 0x20 || IsSpace(bytes[p])))
      ++p;
    MarkStart(p);
    position_ = p;
    if (p == n) {
      if (!Refill()) return EndOrError();
      continue;
    }
    // The end is a single byte, so no look-ahead is needed.
    if (bytes[p] == '>') {
      ++position_;
      context_ = Context::kContent;
      return kNoToken;
    }
    // An internal subset is not supported; start_ is already at the bracket, so the error is
    // reported there.
    return bytes[p] == '[' ? Token::kError : EndOrError();
  }
}
