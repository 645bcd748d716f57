/*
 * Locates uninstall directories on disk and reads the records inside them. The search lists the
 * library directory and keeps the entries whose uninstall program may be executed. Both XML
 * openers walk from the current directory to the parent of the file and open it from there. The
 * package list builds on the read-only loader, whose exists flag tells a missing record from an
 * unreadable one.
 */
#include "engine/uninstall/uninstall_record.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "core/text/utf.h"
#include "files/posix/posix_dir.h"
#include "files/xml/xml_reader.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"

namespace {

// readdir gives no fixed order, so the names are sorted to make results repeatable. Skipping the
// leading dot also drops "." and "..", which would otherwise be tested as products.
std::vector<std::string> VisibleEntries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> FindInstalledUninstallers() {
  return FindInstalledUninstallersIn(GetProductLibDir());
}

std::vector<std::string> FindInstalledUninstallersIn(const std::string& libraryDir) {
  std::vector<std::string> found;
  for (const std::string& name : VisibleEntries(libraryDir)) {
    const std::string uninstallDir = libraryDir + "/" + name + "/uninstall";
    // A product directory that cannot be read is passed over: the others still count.
    if (access((uninstallDir + "/uninstall").c_str(), X_OK) == 0) found.push_back(uninstallDir);
  }
  return found;
}

std::unique_ptr<rio_file> OpenUninstallXmlIn(const Common::String& directory) {
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  if (current == nullptr) return nullptr;
  const Common::String path = directory + u"/uninstall.xml";
  // OpenParentDir may move this pointer, and the result is what gets opened in the parent. It
  // points into path, so path must stay alive and unchanged until then.
  const char16_t* name = path.c_str();
  std::unique_ptr<rio_dir> parent(current->OpenParentDir(&name));
  if (parent == nullptr) return nullptr;
  std::unique_ptr<rio_file> file(parent->OpenIO(name, false));
  // A returned object can still carry a stored error, so both are tested.
  if (file == nullptr || file->Failed()) return nullptr;
  return file;
}

std::unique_ptr<XmlTag> LoadUninstallXmlIn(const std::string& directory, bool* exists) {
  if (exists != nullptr) *exists = false;
  Common::String path;
  Utf8ToUtf16(path, directory.c_str(), directory.size());
  path += u"/uninstall.xml";
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  const char16_t* name = path.c_str();
  std::unique_ptr<rio_dir> parent(current ? current->OpenParentDir(&name) : nullptr);
  std::unique_ptr<ri_file> file(parent ? parent->OpenI(name, false) : nullptr);
  if (file == nullptr || file->Failed()) return nullptr;
  // Set before parsing, so a damaged file gives null with true.
  if (exists != nullptr) *exists = true;
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!LoadXml(root, *file, line, column)) return nullptr;
  return root;
}

void GetInstalledPackagesList(const std::string& directory, std::set<std::string>& names) {
  bool exists = false;
  const std::unique_ptr<XmlTag> root = LoadUninstallXmlIn(directory, &exists);
  if (root == nullptr) {
    if (exists) {
      TraceLog::Warning("GetInstalledPackagesList: failed to parse uninstall.xml in %s.",
                        directory.c_str());
    }
    return;
  }
  for (const XmlTag* child : root->Children) {
    if (child->Name != "package") continue;
    const Common::String name = child->GetAttribute("name", {});
    std::string utf8;
    Utf16ToUtf8(utf8, name.c_str(), name.size());
    // The set keeps names gathered from earlier directories and absorbs duplicates.
    names.insert(utf8);
  }
}
