/*
 * Builds, edits, copies and frees an element tree held by raw owning pointers, each child pointing
 * back through Parent. The constructor starts with one empty text, and the insert and remove
 * methods then change Children and Text together, so their sizes stay one apart. Code that edits
 * these public vectors directly has to keep that balance, because Text is indexed from child
 * positions.
 */
#include "files/xml/xml_tag.h"

#include <cstdlib>
#include <utility>

#include "core/diag/safe_assert.h"

XmlTag::XmlTag(std::string name) : Name(std::move(name)), Text(1) {}

XmlTag::XmlTag(const XmlTag& other)
    : Name(other.Name), Attributes(other.Attributes), Text(other.Text) {
  Children.reserve(other.Children.size());
  for (const XmlTag* child : other.Children) {
    // The copy recurses through this constructor, so each level sets Parent for its own children
    // and no pointer leads back into the source.
    auto* copy = new XmlTag(*child);
    copy->Parent = this;
    Children.push_back(copy);
  }
}

XmlTag::~XmlTag() {
  // Iterative, so that deleting a deep tree cannot exhaust the stack: every
  // descendant is detached from its children before it is deleted.
  std::vector<XmlTag*> pending = std::move(Children);
  while (!pending.empty()) {
    XmlTag* tag = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), tag->Children.begin(), tag->Children.end());
    tag->Children.clear();
    delete tag;
  }
}

Common::String XmlTag::GetAttribute(const std::string& name, const Common::String& fallback) const {
  auto it = Attributes.find(name);
  return it == Attributes.end() ? fallback : it->second;
}

std::string XmlTag::GetAttributeA(const std::string& name, const std::string& fallback) const {
  auto it = Attributes.find(name);
  if (it == Attributes.end()) return fallback;
  std::string narrow(it->second.size(), '\0');
  for (std::size_t i = 0; i < it->second.size(); ++i) {
    narrow[i] = static_cast<char>(it->second[i] & 0xFF);
  }
  return narrow;
}

std::uint32_t XmlTag::GetAttributeUInt(const std::string& name, std::uint32_t fallback) const {
  // Only a missing attribute yields the fallback: a present value without leading digits gives 0,
  // and "12px" gives 12.
  if (Attributes.find(name) == Attributes.end()) return fallback;
  const std::string narrow = GetAttributeA(name, std::string());
  return static_cast<std::uint32_t>(std::strtoul(narrow.c_str(), nullptr, 10));
}

void XmlTag::SetAttribute(const std::string& name, const Common::String& value) {
  Attributes[name] = value;
}

void XmlTag::InsertChild(std::size_t textPosition, XmlTag* child) {
  if (!MV_SAFE_ASSERT(textPosition <= Text.size())) textPosition = Text.size();
  child->Parent = this;
  // With texts t0, t1, t2 and position 2, the child lands at index 1 after t1, and the empty text
  // follows it. At position 0 the empty text goes before the child instead.
  const std::size_t at = textPosition == 0 ? 0 : textPosition - 1;
  Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(at), child);
  Text.insert(Text.begin() + static_cast<std::ptrdiff_t>(textPosition), Common::String());
}

void XmlTag::InsertChildBefore(std::size_t childPosition, XmlTag* child) {
  if (!MV_SAFE_ASSERT(childPosition <= Children.size())) childPosition = Children.size();
  child->Parent = this;
  Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(childPosition), child);
  Text.insert(Text.begin() + static_cast<std::ptrdiff_t>(childPosition), Common::String());
}

bool XmlTag::RemoveChild(XmlTag* child) {
  std::size_t i = 0;
  while (i < Children.size() && Children[i] != child) ++i;
  if (i == Children.size() || i + 1 >= Text.size()) return false;

  Common::String& before = Text[i];
  Common::String& after = Text[i + 1];
  if (!before.empty()) {
    const bool afterIsLast = i + 2 == Text.size();
    const bool afterStartsWithSpace = !after.empty() && after.front() == u' ';
    // Two spaces that meet across the removed child become one: "a " and " b" join as "a b". A
    // trailing space also goes when nothing follows it in the element.
    if (before.back() == u' ' && (afterStartsWithSpace || (after.empty() && afterIsLast))) {
      before.pop_back();
    }
    before += after;
  } else {
    // With nothing before the first child, a leading space would open the element, so it is
    // dropped.
    if (i == 0 && !after.empty() && after.front() == u' ') after.erase(0, 1);
    before = std::move(after);
  }
  Text.erase(Text.begin() + static_cast<std::ptrdiff_t>(i + 1));
  Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}
