/*
 * Prints plain lists to standard output, one entry a line, so that scripts can read them; error
 * text goes to standard error instead.
 */
#include "setup/entry/listing_options.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "files/xml/xml_reader.h"
#include "resource/resource_files.h"
#include "run/sysfacts/kernel_list.h"

namespace {

// Returns 1 so that a caller can report the failure and leave in one statement.
int Refuse(std::string& reason, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  reason = line;
  return 1;
}

}  // namespace

int PrintComponentsList(std::string& reason) {
  std::unique_ptr<si_file> file = OpenResourceFileA("install.xml");
  if (!file) return Refuse(reason, "Can not open install.xml");
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!LoadXml(root, *file, line, column)) {
    // Large enough for the longest case: 48 characters of fixed text, two numbers of up to 11
    // characters and the terminator make 71.
    char text[96];
    std::snprintf(text, sizeof text, "Cannot read install.xml: error in line %i, column %i", line,
                  column);
    return Refuse(reason, text);
  }
  if (!root) return Refuse(reason, "Cannot read install.xml: no root tag");
  for (const XmlTag* child : root->Children) {
    // Looks at direct children of the root only. A feature without a basefeature attribute counts
    // as 0 and is therefore listed.
    if (child->Name != "feature_def" || child->GetAttributeUInt("basefeature", 0) != 0) continue;
    const std::string name = child->GetAttributeA("name", "");
    if (!name.empty() && name != "DepotServer") std::printf("%s\n", name.c_str());
  }
  return 0;
}

void PrintKernelModuleList(const char* listName) {
  std::vector<std::string> releases;
  ReadKernelListResource(releases, listName);
  for (const std::string& release : releases) std::printf("%s\n", release.c_str());
}
