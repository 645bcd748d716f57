#include "engine/features/install_xml.h"

#include <optional>
#include <string>

#include "engine/features/install_xml_testing.h"
#include "files/util/memory_file.h"
#include "resource/resource_files.h"

namespace {

// Set by tests: the text that stands for install.xml (none: the file is missing).
std::optional<std::optional<std::string>>& Replacement() {
  static std::optional<std::optional<std::string>> replacement;
  return replacement;
}

}  // namespace

std::unique_ptr<si_file> OpenInstallXml() {
  const std::optional<std::optional<std::string>>& replacement = Replacement();
  if (!replacement) return OpenResourceFileA("install.xml");
  if (!*replacement) return nullptr;
  std::unique_ptr<Common::MemoryFile> file = Common::MemoryFile::Create();
  const std::string& text = **replacement;
  WriteExact(*file, text.data(), text.size());
  file->Seek(0);
  return file;
}

ScopedInstallXml::ScopedInstallXml(std::optional<std::string> text) : previous_(Replacement()) {
  Replacement().emplace(std::move(text));
}

ScopedInstallXml::~ScopedInstallXml() { Replacement() = previous_; }
