/*
 * Parses the BXML bytes that follow the magic and reports them as events, from which binary_reader
 * builds an XmlTag tree. ReadBinaryXml takes the two header bytes straight from the file, then
 * picks the parser for the version; that parser pulls everything else through the buffer of
 * xml_reader_core. Errors are kept in the file, not in the parsers: the read steps check Failed()
 * and stop, and the final result is the file's state. Since the buffer reads ahead, the file's
 * position after a load says nothing about where the document ended.
 */
#include <algorithm>
#include <cstring>

#include "core/diag/safe_assert.h"
#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "files/xml/binary_xml_impl.h"
#include "files/xml/xml_io_impl.h"

namespace {

constexpr const char* kSource = "core/xml/binary_reader";
constexpr std::size_t kReadPiece = 32768;
// Five groups of seven bits cover a 32-bit value.
constexpr int kMaxVarintBytes = 5;

}  // namespace

// ---- binary_reader ------------------------------------------------------

void binary_reader::OnStartDocument() { tagStack.clear(); }

void binary_reader::OnEndDocument() {
  if (!tagStack.empty()) MV_SAFE_ASSERT_AT("!tagStack.size()", kSource);
}

void binary_reader::OnStartTag(const std::string& name) {
  auto* tag = new XmlTag(name);
  // The stack only borrows its pointers: the root belongs to the caller's holder and a child is
  // handed to its parent. With an empty stack the new tag replaces whatever the holder had.
  if (tagStack.empty()) {
    root_.reset(tag);
  } else {
    XmlTag* parent = tagStack.back();
    parent->InsertChild(parent->Text.size(), tag);
  }
  tagStack.push_back(tag);
}

void binary_reader::OnEndTag() {
  if (!tagStack.empty()) tagStack.pop_back();
}

void binary_reader::OnAttribute(const std::string& name, const Common::String& value) {
  if (tagStack.empty()) {
    MV_SAFE_ASSERT_AT("tagStack.size()", kSource);
    return;
  }
  tagStack.back()->Attributes.emplace(name, value);
}

void binary_reader::OnText(const Common::String& text) {
  if (tagStack.empty()) {
    MV_SAFE_ASSERT_AT("tagStack.size()", kSource);
    return;
  }
  XmlTag* tag = tagStack.back();
  // Calling back() on an empty list would be undefined, so a tag without texts drops the text.
  if (tag->Text.empty()) {
    MV_SAFE_ASSERT_AT("tagStack.back()->Text.size()", kSource);
    return;
  }
  tag->Text.back() = text;
}

// ---- xml_reader_core ----------------------------------------------------

bool xml_reader_core::Fill() {
  if (file_.Failed()) return false;
  // Only bytes already handed out are dropped, so unread ones move to the front.
  buffer_.erase(0, position_);
  position_ = 0;
  const std::size_t kept = buffer_.size();
  buffer_.resize(kept + kReadPiece);
  std::uint64_t done = 0;
  file_.Read(buffer_.data() + kept, kReadPiece, done);
  buffer_.resize(kept + static_cast<std::size_t>(std::min<std::uint64_t>(done, kReadPiece)));
  // The callers ask only for bytes the format requires, so running out of input is an error here
  // and not a normal end.
  if (done == 0 && !file_.Failed()) {
    file_.SetLastError(MakeFileError(FileError::kEndOfFile, MV_SITE("ReadBytes")));
  }
  return buffer_.size() > kept;
}

void xml_reader_core::MarkCorrupted(const char* function) {
  if (!file_.Failed()) {
    file_.SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE(function)));
  }
}

bool xml_reader_core::Enter() {
  // The count goes up even when the check fails, so a parser must call Leave after a failed Enter
  // too. The root is level 1; level 1001 marks the file corrupted.
  if (++depth_ > XmlIo::kMaxDepth) {
    MarkCorrupted("ParseElement");
    return false;
  }
  return !Failed();
}

bool xml_reader_core::ReadByte(std::uint8_t& value) {
  if (Failed()) return false;
  if (position_ == buffer_.size() && !Fill()) return false;
  value = static_cast<std::uint8_t>(buffer_[position_++]);
  return true;
}

bool xml_reader_core::ReadVarint(std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < kMaxVarintBytes; ++i) {
    std::uint8_t byte = 0;
    if (!ReadByte(byte)) return false;
    // Bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. In a fifth byte only the low four bits fit;
    // higher ones are shifted out.
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  MarkCorrupted("ReadVarint");
  return false;
}

bool xml_reader_core::ReadBytes(std::string& out, std::uint32_t length) {
  out.clear();
  std::size_t missing = length;
  while (missing > 0) {
    if (Failed()) return false;
    if (position_ == buffer_.size() && !Fill()) return false;
    // A string may span several fills: 40000 bytes with 100 left in the buffer arrive as 100,
    // 32768 and 7132 when the reads are full.
    const std::size_t piece = std::min(missing, buffer_.size() - position_);
    out.append(buffer_, position_, piece);
    position_ += piece;
    missing -= piece;
  }
  return !Failed();
}

bool xml_reader_core::ReadCountedString(Common::String& out) {
  std::uint32_t length = 0;
  std::string bytes;
  if (!ReadVarint(length) || !ReadBytes(bytes, length)) return false;
  // The length counts UTF-8 bytes, not UTF-16 units.
  Utf8ToUtf16(out, bytes.data(), bytes.size());
  return true;
}

bool xml_reader_core::ReadNameReference(const std::string*& name, bool zeroEnds) {
  name = nullptr;
  std::uint32_t number = 0;
  if (!ReadVarint(number)) return false;
  if (zeroEnds && number == 0) return true;
  // The first use of a number is followed by the name itself, later uses are the number alone: 3,
  // 4, "item" defines name 3, and a later 3 means "item" again.
  auto it = names_.find(number);
  if (it == names_.end()) {
    std::uint32_t length = 0;
    std::string bytes;
    if (!ReadVarint(length) || !ReadBytes(bytes, length)) return false;
    it = names_.emplace(number, std::move(bytes)).first;
  }
  // Entries of an unordered_map stay in place when it grows, so a parser can hold this pointer
  // while nested elements add names.
  name = &it->second;
  return true;
}

// ---- version 1 ----------------------------------------------------------

bool xml_reader_binary_old::ParseElement() {
  // Layout: name, one byte of attribute count, the name and value pairs, the text count, the first
  // text, then a child and a text in turn. After OnStartTag there is no early return, so OnEndTag
  // follows even on an error and the receiver's stack stays balanced.
  const std::string* name = nullptr;
  if (!Enter() || !ReadNameReference(name, false)) {
    Leave();
    return false;
  }
  Events().OnStartTag(*name);
  std::uint8_t attributes = 0;
  if (ReadByte(attributes)) {
    for (unsigned i = 0; i < attributes && !Failed(); ++i) {
      const std::string* attribute = nullptr;
      Common::String value;
      if (ReadNameReference(attribute, false) && ReadCountedString(value)) {
        Events().OnAttribute(*attribute, value);
      }
    }
  }
  std::uint32_t textCount = 0;
  // The count is the number of children plus one, so zero cannot occur in a valid file.
  if (ReadVarint(textCount) && textCount == 0) {
    MV_SAFE_ASSERT_AT("textCount", kSource);
    MarkCorrupted("ParseElement");
  }
  Common::String text;
  if (!Failed() && ReadCountedString(text)) Events().OnText(text);
  // Starts at 1 because the first text is already read: a count of 3 leaves two rounds of child
  // and text.
  for (std::uint32_t i = 1; i < textCount && !Failed(); ++i) {
    if (ParseElement() && ReadCountedString(text)) Events().OnText(text);
  }
  Events().OnEndTag();
  Leave();
  return !Failed();
}

// ---- version 2 ----------------------------------------------------------

bool xml_reader_binary_new::ReadTextItem() {
  std::uint32_t length = 0;
  std::string bytes;
  // The low bit selects the kind of text and the rest is the byte length: 10 is five bytes of
  // UTF-8, 11 is five bytes of narrow text.
  if (!ReadVarint(length) || !ReadBytes(bytes, length >> 1)) return false;
  if (length & 1) {
    Events().OnNarrowText(bytes);
  } else {
    Common::String text;
    Utf8ToUtf16(text, bytes.data(), bytes.size());
    Events().OnText(text);
  }
  return true;
}

bool xml_reader_binary_new::ParseElement() {
  const std::string* name = nullptr;
  // The number 0 in place of a name ends the parent's list of children. That returns false without
  // an error in the file, so callers tell the two apart with Failed().
  if (!Enter() || !ReadNameReference(name, true) || name == nullptr) {
    Leave();
    return false;
  }
  Events().OnStartTag(*name);
  for (;;) {
    const std::string* attribute = nullptr;
    // Attributes have no count; a name number of 0 ends them.
    if (!ReadNameReference(attribute, true) || attribute == nullptr) break;
    std::uint32_t textLength = 0;
    std::string bytes;
    if (!ReadVarint(textLength)) break;
    if (textLength & 1) MV_SAFE_ASSERT_AT("(textLength & 1) == 0", kSource);
    if (!ReadBytes(bytes, textLength >> 1)) break;
    Common::String value;
    Utf8ToUtf16(value, bytes.data(), bytes.size());
    Events().OnAttribute(*attribute, value);
  }
  // Texts and children alternate until a child's name number is 0. A failed text needs no check of
  // its own, as the loop condition sees the file's error.
  if (!Failed() && ReadTextItem()) {
    while (!Failed() && ParseElement()) ReadTextItem();
  }
  Events().OnEndTag();
  Leave();
  return !Failed();
}

// ---- entry --------------------------------------------------------------

bool ReadBinaryXml(xml_reader_interface& events, i_file& file) {
  // The version and the ignored byte; a file may hand them out one at a time.
  std::uint8_t header[2] = {0, 0};
  std::uint64_t have = 0;
  while (have < sizeof header) {
    std::uint64_t done = 0;
    file.Read(header + have, sizeof header - have, done);
    if (done == 0) break;
    have += std::min<std::uint64_t>(done, sizeof header - have);
  }
  if (have < sizeof header) {
    if (!file.Failed()) {
      file.SetLastError(MakeFileError(FileError::kEndOfFile, MV_SITE("ReadBinaryXml")));
    }
    return false;
  }
  std::unique_ptr<xml_reader_core> reader;
  if (header[0] == 1) {
    reader = std::make_unique<xml_reader_binary_old>(file, events);
  } else if (header[0] == 2) {
    reader = std::make_unique<xml_reader_binary_new>(file, events);
  } else {
    // No event has been sent and no error is stored, so the return value alone reports an unknown
    // version.
    return false;
  }
  events.OnStartDocument();
  // The result is not needed: a failure is in the file. A root number of 0 gives no element and no
  // error, which is why LoadXml also checks that a root exists.
  reader->ParseElement();
  events.OnEndDocument();
  return !file.Failed();
}
