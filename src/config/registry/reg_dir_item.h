// The items of a mount directory: CommonDirItem lists the registry files of the directory
// as keys (prefix + name + suffix; nothing else in the directory), creates and removes them;
// CommonDirItemFab makes it, creating the mount directory when it is first reached.
#pragma once

#include <memory>

#include "config/registry/reg_items.h"
#include "config/registry/write_status.h"
#include "files/iface/dir.h"

namespace Common::Registry {

class CommonDirItemFab final : public ItemFab {
 public:
  CommonDirItemFab(std::unique_ptr<rio_dir> root, WriteBackStatusPtr status)
      : root_(std::move(root)), status_(std::move(status)) {}

  Common::Error Create(const MountRecord& record, std::unique_ptr<Item>& out) override;

 private:
  std::unique_ptr<rio_dir> root_;
  WriteBackStatusPtr status_;
};

class CommonDirItem final : public Item {
 public:
  CommonDirItem(std::unique_ptr<rio_dir> dir, Common::String prefix, Common::String suffix,
                WriteBackStatusPtr status);

  std::unique_ptr<ItemIterator> GetIterator() override;
  std::unique_ptr<ItemProps> GetProps() override { return nullptr; }
  void MarkDeleted() override {}
  // Keys only; a name holding '/' would name a file elsewhere and is refused (0xBE0080).
  Common::Error CreateSubitem(Sort sort, const Common::String& name,
                              std::unique_ptr<Item>& out) override;

  rio_dir& Dir() { return *dir_; }
  // Whether a file name is a key's: prefix, a name of at least one character, suffix.
  bool IsKeyFile(const Common::String& fileName) const;
  // The key name of a file name: the part between prefix and suffix when both are there,
  // else the whole file name.
  Common::String KeyName(const Common::String& fileName) const;
  // A file item over the file of that name in this directory.
  std::unique_ptr<Item> MakeFileItem(const Common::String& fileName, const Common::String& key,
                                     bool creating);

 private:
  std::unique_ptr<rio_dir> dir_;
  Common::String prefix_;
  Common::String suffix_;
  WriteBackStatusPtr status_;
};

}  // namespace Common::Registry
