// The declarations of a product directory are the reg-value elements of the feature
// definitions in install.xml. Another product's directory is only opened and listed: its
// declarations are read from the same install.xml, the one this program carries, so that
// while any other product of the family is installed every value stays.
#include "engine/registry/registry_cleanup.h"

#include <memory>
#include <string>

#include "config/registry/reg_errors.h"
#include "config/registry/reg_mount.h"
#include "config/registry/registry.h"
#include "config/registry/write_status.h"
#include "core/processor/processor_string.h"
#include "engine/features/install_xml.h"
#include "engine/registry/registry_cleanup_impl.h"
#include "files/posix/posix_dir.h"
#include "files/util/memory_file.h"
#include "files/xml/xml_reader.h"
#include "files/xml/xml_writer.h"

namespace {

constexpr const char* kSource = "linux_install/mvsetup_utils/registry_cleanup";

using Entry = RegistryCleanupEntry;
using EntryList = RegistryCleanupList;

// Wraps a failure in the cleanup error code. An empty detail gives the bare sentence ending in a
// full stop, and the underlying error is attached only when there is one.
Common::Error CleanupError(const Common::String& detail, const Common::ErrorSite& site,
                           const Common::Error& reason = {}) {
  const Common::String text = detail.empty() ? Common::String(u"Registry cleanup internal error.")
                                             : u"Registry cleanup internal error: " + detail;
  Common::Error error(kRegistryCleanupError, text.c_str(), site);
  if (reason) error.SetReason(reason);
  return error;
}

// The element as XML text, for the message of a declaration that cannot be read.
Common::String XmlText(const XmlTag& element) {
  std::unique_ptr<Common::MemoryFile> file = Common::MemoryFile::Create();
  SaveXml(&element, *file, kXmlNoDeclaration);
  const std::uint8_t* data = file->GetData();
  Common::String text;
  if (data != nullptr) {
    const std::string bytes(reinterpret_cast<const char*>(data), file->Size());
    text = Processor::String::fromUTF8(bytes).getTerminatedBuffer();
  }
  return text;
}

// The text of the first child of that name, or false.
bool ChildText(const XmlTag& element, const char* name, Common::String& text) {
  for (const XmlTag* child : element.Children) {
    if (child->Name != name) continue;
    // An element without text still counts as found and yields an empty string; false means that
    // no child has this name.
    text = child->Text.empty() ? Common::String() : child->Text[0];
    return true;
  }
  return false;
}

Common::String Upper(const Common::String& text) {
  return Processor::String(text).toUpper().getTerminatedBuffer();
}

Common::Error ReadDeclaration(const XmlTag& element, const Common::String& dir, Entry& entry) {
  Common::String root;
  const bool complete = ChildText(element, "root", root) && ChildText(element, "key", entry.key);
  // The name is optional: when the child is absent, entry.name stays empty and the declaration is
  // still accepted. A missing root or key is an error, as is a root other than the two below.
  if (complete) ChildText(element, "name", entry.name);
  if (complete && root == u"LOCAL_MACHINE") {
    entry.root = Common::HKEY_LOCAL_MACHINE;
  } else if (complete && root == u"CURRENT_USER") {
    entry.root = Common::HKEY_CURRENT_USER;
  } else {
    return CleanupError(
        u"Unexpected install-info format in directory " + dir + u"\n" + XmlText(element),
        MV_SITE("CollectRegistryEntriesForUninstall"));
  }
  return {};
}

// Own declarations are appended; another product's raise the usage of the same value.
void Count(const Entry& declared, bool other, EntryList& entries) {
  if (!other) {
    entries.push_back(declared);
    return;
  }
  const Common::String key = Upper(declared.key);
  const Common::String name = Upper(declared.name);
  // The loop goes on after a match because the own list may hold the same value twice; a copy left
  // at usage 0 would still get the value deleted.
  for (Entry& entry : entries) {
    if (entry.root == declared.root && Upper(entry.key) == key && Upper(entry.name) == name) {
      ++entry.usage;
    }
  }
}

Common::Error CollectRegistryEntriesForUninstall(const XmlTag& root, const Common::String& dir,
                                                 bool other, EntryList& entries) {
  for (const XmlTag* feature : root.Children) {
    if (feature->Name != "feature_def") continue;
    for (const XmlTag* value : feature->Children) {
      if (value->Name != "reg-value") continue;
      Entry declared;
      // Stops at the first unreadable declaration, with the entries counted so far left in the
      // list.
      if (Common::Error error = ReadDeclaration(*value, dir, declared)) return error;
      Count(declared, other, entries);
    }
  }
  return {};
}

Common::Error CheckDirectory(const Common::String& dir) {
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  std::unique_ptr<rio_dir> opened(current ? current->OpenDir(dir.c_str()) : nullptr);
  if (opened == nullptr || opened->Failed()) {
    // The reason comes from the deepest object that exists: the opened directory, else the current
    // one, else an empty error that CleanupError leaves out.
    return CleanupError(
        {}, MV_SITE("LoadInstallInfo"),
        opened ? opened->TakeLastError() : (current ? current->TakeLastError() : Common::Error()));
  }
  // The listing is created only to prove that the directory can be read, and is then dropped.
  std::unique_ptr<i_dir::iterator> listing(opened->GetIterator());
  if (listing == nullptr || opened->Failed()) {
    return CleanupError(u"Invalid directory - " + dir, MV_SITE("LoadInstallInfo"),
                        opened->TakeLastError());
  }
  return {};
}

class RegistryCleanserImpl final : public RegistryCleanser {
 public:
  Common::Error DeleteUnusedRegistryEntries() override {
    for (const Entry& entry : entries) {
      // Usage counts the matching declarations of other installed products, so only values with a
      // count of zero are deleted.
      if (entry.usage != 0) continue;
      // The first failure ends the run; values deleted before it stay deleted.
      if (Common::Error error = Delete(entry)) {
        return CleanupError(u"Cannot delete registry entry via Common::Registry API",
                            MV_SITE("DeleteUnusedRegistryEntries"), error);
      }
    }
    return {};
  }

  EntryList entries;

 private:
  // A missing key or value is no failure; the tree's write-back is.
  static Common::Error Delete(const Entry& entry) {
    // The status object is shared with the opened tree, which is how a failed write-back reaches
    // this function. After DeleteValue the inner scope ends first, releasing key and then top, and
    // only then is the status taken. Reading it while the tree is still open could miss the
    // outcome.
    auto status = std::make_shared<Common::Registry::WriteBackStatus>(true);
    {
      std::unique_ptr<Common::RegKey> top;
      if (Common::Error error = Common::Registry::OpenRegistryTree(top, entry.root, status)) {
        return error;
      }
      std::unique_ptr<Common::RegKey> key;
      Common::Error error = top->OpenSubkey(entry.key.c_str(), key);
      if (error.Code() == RegError::kSubkeyNotFound) return status->Take();
      if (error) return error;
      error = key->DeleteValue(entry.name.c_str());
      // A value that is already gone falls through to the write-back status, so repeating a
      // cleanup does not fail here.
      if (error && error.Code() != RegError::kValueNotFound) return error;
    }
    return status->Take();
  }
};

}  // namespace

// The directory serves for the access check and for error texts, while the declarations come from
// the resource. The flag other decides whether they are appended as candidates or counted as
// usage.
Common::Error LoadInstallInfo(const Common::String& dir, bool other, EntryList& entries) {
  if (Common::Error error = CheckDirectory(dir)) return error;
  std::unique_ptr<si_file> file = OpenInstallXml();
  if (file == nullptr) {
    return CleanupError(u"Cannot open file install.xml in resources", MV_SITE("LoadInstallInfo"));
  }
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!LoadXml(root, *file, line, column) || root == nullptr) {
    return CleanupError(u"Cannot parse XML file install.xml in resources",
                        MV_SITE("LoadInstallInfo"));
  }
  return CollectRegistryEntriesForUninstall(*root, dir, other, entries);
}

std::unique_ptr<RegistryCleanser> MakeRegistryCleanser(RegistryCleanupList entries) {
  auto cleanser = std::make_unique<RegistryCleanserImpl>();
  cleanser->entries = std::move(entries);
  return cleanser;
}

Common::Error CreateRegistryCleanser(const Common::String& ownDir,
                                     const std::vector<Common::String>& installedDirs,
                                     std::unique_ptr<RegistryCleanser>& cleanser) {
  RegistryCleanupList entries;
  // The own declarations must be loaded first, because the later calls only raise the usage of
  // entries already in the list. In the reverse order every usage would stay 0 and shared values
  // would be deleted.
  if (Common::Error error = LoadInstallInfo(ownDir, false, entries)) return error;
  for (const Common::String& dir : installedDirs) {
    // Counting the own directory as another product would raise every own entry and keep all
    // values. With one own value and two other directories in the list, its usage becomes 2 and it
    // stays; with only ownDir listed, it stays 0 and the value can go.
    if (dir == ownDir) continue;
    // A product directory that cannot be read fails the whole creation, so nothing is deleted on
    // an incomplete count.
    if (Common::Error error = LoadInstallInfo(dir, true, entries)) return error;
  }
  // The output is set only on success, and no registry value is touched until
  // DeleteUnusedRegistryEntries is called.
  cleanser = MakeRegistryCleanser(std::move(entries));
  return {};
}
