/*
 * Writes an XmlTag tree depth first in the version-1 layout that xml_reader_binary_old parses.
 * WriteBinaryXml first checks the attribute counts of the whole tree, then lets BinaryWriter
 * append the header and the elements to an output buffer that is passed to the file in large
 * pieces. Element and attribute names share one dictionary, numbered by first use. Write errors
 * stay in the file and are looked at once, at the end.
 */
#include <unordered_map>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "files/xml/binary_xml.h"
#include "files/xml/xml_io_impl.h"

namespace {

constexpr const char* kSource = "core/xml/binary_writer";
constexpr std::size_t kMaxAttributes = 255;  // the version-1 count is one byte

class BinaryWriter {
 public:
  explicit BinaryWriter(o_file& file) : out_(file) {}

  void Header() { out_.Bytes().append("BXML\x01\x01", 6); }

  void Element(const XmlTag& tag) {
    NameReference(tag.Name);
    std::string& bytes = out_.Bytes();
    // Fits one byte because AttributeCountsFit ran first; the reader takes the byte as unsigned,
    // so 255 survives.
    bytes.push_back(static_cast<char>(tag.Attributes.size()));
    for (const auto& [name, value] : tag.Attributes) {
      NameReference(name);
      CountedString(value);
    }
    const std::size_t children = tag.Children.size();
    if (tag.Text.size() != children + 1) {
      MV_SAFE_ASSERT_AT("tag->Text.size() == (tag->Children.size() + 1)", kSource);
    }
    // The count follows the children, not the texts, so the output stays readable: two children
    // and a single text give 3 and two empty texts.
    WriteVarint(bytes, static_cast<std::uint32_t>(children + 1));
    CountedString(TextAt(tag, 0));
    out_.Mark();
    for (std::size_t i = 0; i < children; ++i) {
      Element(*tag.Children[i]);
      CountedString(TextAt(tag, i + 1));
      out_.Mark();
    }
  }

  void Finish() { out_.Drain(); }

 private:
  // A tree that breaks the one-more-text invariant is written with empty texts
  // in the missing places rather than read out of bounds.
  static const Common::String& TextAt(const XmlTag& tag, std::size_t i) {
    static const Common::String kEmpty;
    return i < tag.Text.size() ? tag.Text[i] : kEmpty;
  }

  void NameReference(const std::string& name) {
    std::string& bytes = out_.Bytes();
    // The size is taken before the insertion, so numbers run from 0, and a known name keeps its
    // number. Names a, b, a are written as 0 1 "a", 1 1 "b", 0.
    auto [it, added] = names_.emplace(name, static_cast<std::uint32_t>(names_.size()));
    WriteVarint(bytes, it->second);
    if (added) {
      WriteVarint(bytes, static_cast<std::uint32_t>(name.size()));
      bytes.append(name);
    }
  }

  void CountedString(const Common::String& text) {
    Utf16ToUtf8(utf8_, text.data(), text.size());
    // The length must be that of the converted bytes, so the conversion comes first.
    WriteVarint(out_.Bytes(), static_cast<std::uint32_t>(utf8_.size()));
    out_.Bytes().append(utf8_);
  }

  XmlIo::OutputBuffer out_;
  std::unordered_map<std::string, std::uint32_t> names_;
  std::string utf8_;
};

bool AttributeCountsFit(const XmlTag& root) {
  // An explicit list instead of recursion; the order of the visits does not matter.
  std::vector<const XmlTag*> pending{&root};
  while (!pending.empty()) {
    const XmlTag* tag = pending.back();
    pending.pop_back();
    if (tag->Attributes.size() > kMaxAttributes) return false;
    pending.insert(pending.end(), tag->Children.begin(), tag->Children.end());
  }
  return true;
}

}  // namespace

void WriteVarint(std::string& out, std::uint32_t value) {
  // 300 becomes 0xAC, 0x02; 0 skips the loop and still gives one byte.
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

bool WriteBinaryXml(const XmlTag& root, o_file& file) {
  // Checked before the first byte, since pieces already handed to the file could not be taken
  // back.
  if (!AttributeCountsFit(root)) {
    if (!file.Failed()) {
      file.SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("WriteBinaryXml")));
    }
    return false;
  }
  BinaryWriter writer(file);
  writer.Header();
  writer.Element(root);
  // The destructor of the buffer would drain it too, but only after the return value is computed,
  // so a failure of the last write would be missed.
  writer.Finish();
  return !file.Failed();
}
