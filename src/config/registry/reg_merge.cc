#include "config/registry/reg_merge.h"

#include <cstring>
#include <map>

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

}  // namespace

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
