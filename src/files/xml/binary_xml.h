// BXML, the compact binary form of an XmlTag tree: "BXML", a version byte, a
// byte the reader ignores, then the root element. Versions 1 and 2 are read,
// version 1 is written. LoadXml recognises the magic and reads such files
// through ReadBinaryXml; SaveXml writes the form with its binary flag.
//
//   std::unique_ptr<XmlTag> root;
//   binary_reader events(root);
//   bool ok = ReadBinaryXml(events, file);   // file positioned after "BXML"
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/common_string.h"
#include "files/iface/file.h"
#include "files/xml/xml_tag.h"

// The events a format reader drives; every default does nothing.
class xml_reader_interface {
 public:
  virtual ~xml_reader_interface() = default;
  virtual void OnStartDocument() {}
  virtual void OnEndDocument() {}
  virtual void OnStartTag(const std::string& name) { (void)name; }
  virtual void OnEndTag() {}
  virtual void OnAttribute(const std::string& name, const Common::String& value) {
    (void)name;
    (void)value;
  }
  virtual void OnText(const Common::String& text) { (void)text; }
  virtual void OnNarrowText(const std::string& text) { (void)text; }
};

// Builds the tree into the caller's root holder.
class binary_reader : public xml_reader_interface {
 public:
  explicit binary_reader(std::unique_ptr<XmlTag>& root) : root_(root) {}
  void OnStartDocument() override;
  void OnEndDocument() override;
  void OnStartTag(const std::string& name) override;
  void OnEndTag() override;
  // A repeated name keeps its first value.
  void OnAttribute(const std::string& name, const Common::String& value) override;
  // Replaces the last text of the open element.
  void OnText(const Common::String& text) override;

 private:
  std::unique_ptr<XmlTag>& root_;
  std::vector<XmlTag*> tagStack;
};

// Reads the version and ignored byte and the document that follows. True when
// the file holds no error afterwards; a wrong version gives false at once.
// Truncated or malformed data leaves 0x40002 or 0x4000D in the file.
bool ReadBinaryXml(xml_reader_interface& events, i_file& file);

// Writes the version-1 form of the tree. True when the file holds no error
// afterwards. An element with more than 255 attributes cannot be expressed: the
// file then receives 0x4000E and nothing is written.
bool WriteBinaryXml(const XmlTag& root, o_file& file);

// Appends the varint of a value: 7-bit groups, least significant first, the
// high bit set on every byte but the last.
void WriteVarint(std::string& out, std::uint32_t value);
