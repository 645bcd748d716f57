#include "setup/entry/listing_options.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/resource/resource_files.h"
#include "files/xml/xml_reader.h"

int PrintComponentsList() {
  std::unique_ptr<si_file> file = OpenResourceFileA("install.xml");
  if (!file) {
    std::fprintf(stderr, "Can not open install.xml\n");
    return 1;
  }
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!LoadXml(root, *file, line, column)) {
    std::fprintf(stderr, "Cannot read install.xml: error in line %i, column %i\n", line, column);
    return 1;
  }
  if (!root) {
    std::fprintf(stderr, "Cannot read install.xml: no root tag\n");
    return 1;
  }
  for (const XmlTag* child : root->Children) {
    if (child->Name != "feature_def" || child->GetAttributeUInt("basefeature", 0) != 0) continue;
    const std::string name = child->GetAttributeA("name", "");
    if (!name.empty() && name != "DepotServer") std::printf("%s\n", name.c_str());
  }
  return 0;
}
