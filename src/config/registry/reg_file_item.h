// The items inside a registry file: FileItem, the key a file holds (it loads the document
// when made and writes it back, merged with what other writers did meanwhile, when it is
// destroyed), and TagItem, an element of that document ("key" or "value"). The file is
// parsed once; the bytes read stand for the document as read, and are parsed again for a
// merge only when the write-back finds the file changed since.
//
// File format: root "registry" named after the key; "key" and "value" elements with a
// "name" attribute; a value's "type" attribute and text as its datum's text form. Written
// as UTF-8 with a byte-order mark, the declaration and indentation, values before keys,
// each group sorted by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/registry/file_accessor.h"
#include "config/registry/reg_items.h"
#include "config/registry/write_status.h"
#include "files/xml/xml_tag.h"

namespace Common::Registry {

class TagItem final : public Item {
 public:
  TagItem(XmlTag* element, bool& modified) : element_(element), modified_(modified) {}

  std::unique_ptr<ItemIterator> GetIterator() override;
  std::unique_ptr<ItemProps> GetProps() override;
  void MarkDeleted() override {}
  Common::Error CreateSubitem(Sort sort, const Common::String& name,
                              std::unique_ptr<Item>& out) override;

  XmlTag* Element() const { return element_; }
  bool& ModifiedFlag() const { return modified_; }

 private:
  XmlTag* element_;  // owned by the file item's current document
  bool& modified_;
};

// How a file's content was found.
enum class LoadOutcome { kLoaded, kMissing, kDamaged, kUnreadable };

struct LoadedDocument {
  std::unique_ptr<XmlTag> root;  // set for kLoaded only
  LoadOutcome outcome = LoadOutcome::kMissing;
  Common::Error error;  // why it is not kLoaded (none for an empty file)
};

// The bytes of a file as read, and which file they came from.
struct FileSnapshot {
  std::string bytes;
  bool identified = false;  // device and inode known (a POSIX file)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  // The whole file from its start; the file's error when it cannot be read.
  Common::Error Read(ri_file& file);
  // The same file with the same bytes.
  bool SameFile(const FileSnapshot& other) const;
};

// The document of a file's bytes: empty bytes count as missing, bytes that do not parse as
// damaged (`path` names the file in the error).
LoadedDocument ParseRegistryDocument(const std::string& bytes, const Common::String& path);
// Reads the document of an open file from its start: ParseRegistryDocument of its bytes, or
// unreadable on a read error.
LoadedDocument LoadRegistryDocument(ri_file& file, const Common::String& path);

// The root element "registry" named `name`, with nothing in it.
std::unique_ptr<XmlTag> NewRegistryDocument(const Common::String& name);

// Makes the file of the new key `name` holding that empty document in its written form,
// unless the file exists; a failed write leaves no file (FileAccessor::CreateIfMissing).
Common::Error CreateKeyFile(FileAccessor& accessor, const Common::String& name);

class FileItem final : public Item {
 public:
  // `creating`: the key is being created, so a missing file is a change to write.
  FileItem(std::unique_ptr<FileAccessor> accessor, Common::String name, WriteBackStatusPtr status,
           bool creating);
  ~FileItem() override;

  std::unique_ptr<ItemIterator> GetIterator() override;
  std::unique_ptr<ItemProps> GetProps() override;
  void MarkDeleted() override { deleted_ = true; }
  Common::Error CreateSubitem(Sort sort, const Common::String& name,
                              std::unique_ptr<Item>& out) override;

  const Common::String& Name() const { return name_; }

 private:
  // Run by the destructor: the merged document replaces the file when this tree changed
  // something; the outcome goes to the tree's write-back status.
  Common::Error WriteBack();
  Common::Error WriteMerged(rio_file& locked);

  Common::String name_;
  std::unique_ptr<FileAccessor> accessor_;
  // The file as read; its bytes are the common ancestor of a merge (baseRead_ when they
  // held a document).
  FileSnapshot read_;
  bool baseRead_ = false;
  std::unique_ptr<XmlTag> current_;
  std::unique_ptr<TagItem> root_;
  bool deleted_ = false;
  bool modified_ = false;
  WriteBackStatusPtr status_;
};

}  // namespace Common::Registry
