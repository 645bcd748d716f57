// XmlTag: the in-memory form of every XML document the program reads or writes
// (registry files, install.xml, package lists, uninstall.xml, named strings).
// A document is elements, attributes and texts only. Text always holds one
// string more than Children: Text[i] is the character data before child i, the
// last string the data after the last child.
//
//   auto root = std::make_unique<XmlTag>("r");
//   auto* child = new XmlTag("k");
//   root->InsertChild(root->Text.size(), child);   // appended; root owns it
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/text/common_string.h"

class XmlTag {
 public:
  explicit XmlTag(std::string name);
  // Deep copy; the copy's top has no parent.
  XmlTag(const XmlTag& other);
  XmlTag& operator=(const XmlTag&) = delete;
  // Deletes the whole subtree.
  ~XmlTag();

  // The value, or a copy of the default when the attribute is absent.
  Common::String GetAttribute(const std::string& name, const Common::String& fallback) const;
  // The value cut to the low 8 bits of each unit (no character conversion).
  std::string GetAttributeA(const std::string& name, const std::string& fallback) const;
  // The narrowed value read as the C library's base-10 unsigned-long conversion
  // does, truncated to 32 bits; the default when absent.
  std::uint32_t GetAttributeUInt(const std::string& name, std::uint32_t fallback) const;
  // Inserts the attribute or replaces its value.
  void SetAttribute(const std::string& name, const Common::String& value);

  // textPosition is an index in Text (Text.size() appends). The child goes to
  // Children[max(textPosition - 1, 0)], a new empty text to Text[textPosition].
  void InsertChild(std::size_t textPosition, XmlTag* child);
  // childPosition is an index in Children (Children.size() appends); the new
  // empty text goes in front of the new child.
  void InsertChildBefore(std::size_t childPosition, XmlTag* child);
  // Unlinks the child (found by pointer) and joins the texts on both sides. The
  // caller owns the removed tag; its Parent is left as it was.
  bool RemoveChild(XmlTag* child);

  std::string Name;
  std::map<std::string, Common::String> Attributes;
  std::vector<XmlTag*> Children;  // owned
  std::vector<Common::String> Text;
  XmlTag* Parent = nullptr;  // not owning
};
