/*
 * Opens install.xml from the resource archive, or serves a replacement text from memory when one
 * is set.
 */
#include "engine/features/install_xml.h"

#include <optional>
#include <string>

#include "core/base/run_value.h"
#include "engine/features/install_xml_impl.h"
#include "files/util/memory_file.h"
#include "resource/resource_files.h"

namespace {

const Common::RunValue kReplacement([] { InstallXmlReplacement().reset(); });

}  // namespace

std::optional<std::optional<std::string>>& InstallXmlReplacement() {
  static std::optional<std::optional<std::string>> replacement;
  return replacement;
}

std::unique_ptr<si_file> OpenInstallXml() {
  const std::optional<std::optional<std::string>>& replacement = InstallXmlReplacement();
  if (!replacement) return OpenResourceFileA("install.xml");
  // The outer optional says whether there is a replacement, the inner one whether it has a text.
  if (!*replacement) return nullptr;
  std::unique_ptr<Common::MemoryFile> file = Common::MemoryFile::Create();
  const std::string& text = **replacement;
  WriteExact(*file, text.data(), text.size());
  // Writing left the position at the end; a reader must start at 0.
  file->Seek(0);
  return file;
}
