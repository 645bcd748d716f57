// The three-way merge of a registry document at write-back: the document as this tree
// read it (base), as this tree left it (current) and as the file holds it now (on disk),
// each possibly absent. What only one side changed is taken from that side; a value both
// changed keeps this tree's version; what either side deleted stays deleted.
#pragma once

#include "files/xml/xml_tag.h"

namespace Common::Registry {

// Appends the merged "value" children (by name) and then the merged "key" children (by
// name, merged recursively) to `result`.
void MergeRegistryDocuments(const XmlTag* base, const XmlTag* current, const XmlTag* onDisk,
                            XmlTag& result);

// Puts `document` into the form of a written file in place: what the merge makes of it when
// the file still holds what was read (MergeRegistryDocuments(nullptr, &document, nullptr,
// result) of a new root "registry" named `name`), without building a second tree.
void NormalizeRegistryDocument(XmlTag& document, const Common::String& name);

}  // namespace Common::Registry
