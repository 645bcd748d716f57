#include "config/registry/reg_merge.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "config/registry/reg_errors.h"
#include "core/diag/safe_assert.h"

namespace Common::Registry {
namespace {

struct MergeItem {
  const XmlTag* original = nullptr;
  const XmlTag* current = nullptr;
  const XmlTag* onDisk = nullptr;
};

using MergeMap = std::map<Common::String, MergeItem>;

// A value without a "name" is the key's unnamed value, as the reader takes it, and is kept
// as such; a key without one names nothing that could be opened and is dropped.
void Collect(const XmlTag* doc, const char* element, const XmlTag* MergeItem::*slot,
             MergeMap& items) {
  if (doc == nullptr) return;
  const bool values = std::strcmp(element, "value") == 0;
  for (const XmlTag* child : doc->Children) {
    if (child->Name != element) continue;
    auto name = child->Attributes.find("name");
    if (name != child->Attributes.end()) {
      items[name->second].*slot = child;
    } else if (values) {
      items[Common::String()].*slot = child;
    }
  }
}

MergeMap CollectMergeItems(const char* element, const XmlTag* o, const XmlTag* n, const XmlTag* d) {
  MergeMap items;
  Collect(o, element, &MergeItem::original, items);
  Collect(n, element, &MergeItem::current, items);
  Collect(d, element, &MergeItem::onDisk, items);
  return items;
}

Common::String FirstText(const XmlTag& tag) {
  return tag.Text.empty() ? Common::String() : tag.Text[0];
}

bool SameValue(const XmlTag& a, const XmlTag& b) {
  return a.GetAttribute("type", u"") == b.GetAttribute("type", u"") && FirstText(a) == FirstText(b);
}

// Which version of an entry survives (null: none).
const XmlTag* SelectMergedItem(const MergeItem& item, bool isValue) {
  if (item.original == nullptr && item.current == nullptr && item.onDisk == nullptr) {
    MV_SAFE_ASSERT_AT("item.OriginalData != 0 || item.NewData != 0 || item.OnDiskData != 0",
                      kRegEngineSource);
    return nullptr;
  }
  if (item.original == nullptr) return item.current != nullptr ? item.current : item.onDisk;
  if (item.current == nullptr || item.onDisk == nullptr) return nullptr;
  if (!isValue) return item.onDisk;
  // A value this tree left as it read it takes the file's newer content; a value only this
  // tree changed, or both changed, keeps this tree's content.
  if (SameValue(*item.current, *item.original)) return item.onDisk;
  return item.current;
}

XmlTag* Append(XmlTag& parent, const char* element, const Common::String& name) {
  auto* tag = new XmlTag(element);
  tag->SetAttribute("name", name);
  parent.InsertChild(parent.Text.size(), tag);
  return tag;
}

const Common::String kNoName;

const Common::String& NameOf(const XmlTag& tag) {
  auto name = tag.Attributes.find("name");
  return name != tag.Attributes.end() ? name->second : kNoName;
}

// The group in name order, one element per name (the last of the document's), and the
// elements left out moved to `dropped`. A group already in order is left as it is.
void OrderGroup(std::vector<XmlTag*>& group, std::vector<XmlTag*>& dropped) {
  bool ordered = true;
  for (std::size_t i = 1; i < group.size() && ordered; ++i) {
    ordered = NameOf(*group[i - 1]) < NameOf(*group[i]);
  }
  if (ordered) return;
  std::stable_sort(group.begin(), group.end(),
                   [](const XmlTag* a, const XmlTag* b) { return NameOf(*a) < NameOf(*b); });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i + 1 < group.size() && NameOf(*group[i + 1]) == NameOf(*group[i])) {
      dropped.push_back(group[i]);
    } else {
      group[kept++] = group[i];
    }
  }
  group.resize(kept);
}

// Only "name" (and, for a value, "type", empty when it had none) stay.
void KeepOnly(XmlTag& tag, bool value) {
  const std::size_t wanted = value ? 2 : 1;
  if (tag.Attributes.size() == wanted && tag.Attributes.count("name") != 0 &&
      (!value || tag.Attributes.count("type") != 0)) {
    return;
  }
  Common::String name = NameOf(tag);
  Common::String type = value ? tag.GetAttribute("type", u"") : Common::String();
  tag.Attributes.clear();
  tag.Attributes.emplace("name", std::move(name));
  if (value) tag.Attributes.emplace("type", std::move(type));
}

// A value keeps its first text and nothing inside it.
void NormalizeValue(XmlTag& value, std::vector<XmlTag*>& dropped) {
  KeepOnly(value, true);
  if (value.Children.empty() && value.Text.size() == 1) return;
  Common::String text = FirstText(value);
  dropped.insert(dropped.end(), value.Children.begin(), value.Children.end());
  value.Children.clear();
  value.Text.assign(1, std::move(text));
}

bool AllEmpty(const std::vector<Common::String>& texts) {
  return std::all_of(texts.begin(), texts.end(),
                     [](const Common::String& text) { return text.empty(); });
}

void NormalizeElement(XmlTag& element, std::vector<XmlTag*>& dropped) {
  std::vector<XmlTag*> values;
  std::vector<XmlTag*> keys;
  bool changed = false;
  for (XmlTag* child : element.Children) {
    if (child->Name == "value") {
      values.push_back(child);
      changed = changed || !keys.empty();  // a value after a key
    } else if (child->Name == "key" && child->Attributes.count("name") != 0) {
      keys.push_back(child);
    } else {
      dropped.push_back(child);
      changed = true;
    }
  }
  const std::size_t before = values.size() + keys.size();
  OrderGroup(values, dropped);
  OrderGroup(keys, dropped);
  for (XmlTag* value : values) NormalizeValue(*value, dropped);
  for (XmlTag* key : keys) {
    KeepOnly(*key, false);
    NormalizeElement(*key, dropped);
  }
  // The children are rebuilt only when their order or set changed.
  changed = changed || values.size() + keys.size() != before;
  for (std::size_t i = 0; i < values.size() && !changed; ++i) {
    changed = element.Children[i] != values[i];
  }
  for (std::size_t i = 0; i < keys.size() && !changed; ++i) {
    changed = element.Children[values.size() + i] != keys[i];
  }
  if (changed) {
    element.Children = std::move(values);
    element.Children.insert(element.Children.end(), keys.begin(), keys.end());
  }
  if (changed || element.Text.size() != element.Children.size() + 1 || !AllEmpty(element.Text)) {
    element.Text.assign(element.Children.size() + 1, Common::String());
  }
}

}  // namespace

void NormalizeRegistryDocument(XmlTag& document, const Common::String& name) {
  std::vector<XmlTag*> dropped;
  document.Name = "registry";
  document.Attributes.clear();
  document.SetAttribute("name", name);
  NormalizeElement(document, dropped);
  for (XmlTag* tag : dropped) delete tag;
}

void MergeRegistryDocuments(const XmlTag* base, const XmlTag* current, const XmlTag* onDisk,
                            XmlTag& result) {
  for (const auto& [name, item] : CollectMergeItems("value", base, current, onDisk)) {
    const XmlTag* chosen = SelectMergedItem(item, true);
    if (chosen == nullptr) continue;
    XmlTag* value = Append(result, "value", name);
    value->SetAttribute("type", chosen->GetAttribute("type", u""));
    value->Text[0] = FirstText(*chosen);
  }
  for (const auto& [name, item] : CollectMergeItems("key", base, current, onDisk)) {
    if (SelectMergedItem(item, false) == nullptr) continue;
    XmlTag* key = Append(result, "key", name);
    MergeRegistryDocuments(item.original, item.current, item.onDisk, *key);
  }
}

}  // namespace Common::Registry
