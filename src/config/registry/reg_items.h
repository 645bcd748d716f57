// The storage behind the registry engine: items (a key's storage: memory names above the
// mount points, mount directories, registry files, elements inside a file), iterators
// over an item's children and props (the attributes and text of an element). The engine
// (reg_node.h) reaches storage only through these interfaces.
#pragma once

#include <cstdint>
#include <memory>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Common::Registry {

enum class Sort { kKey = 0, kValue = 1 };

class ItemIterator;
class ItemProps;

class Item {
 public:
  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  virtual ~Item() = default;

  // A new iterator over the children, on the first one; null when there is none to give.
  virtual std::unique_ptr<ItemIterator> GetIterator() = 0;
  // The props of the item's own element; null for items without one.
  virtual std::unique_ptr<ItemProps> GetProps() = 0;
  // The item's key is being deleted.
  virtual void MarkDeleted() = 0;
  // Adds a child of that sort and name to storage.
  virtual Common::Error CreateSubitem(Sort sort, const Common::String& name,
                                      std::unique_ptr<Item>& out) = 0;
};

class ItemIterator {
 public:
  ItemIterator() = default;
  ItemIterator(const ItemIterator&) = delete;
  ItemIterator& operator=(const ItemIterator&) = delete;
  virtual ~ItemIterator() = default;

  virtual void Next() = 0;
  virtual bool IsValid() = 0;
  // The current child's name as storage holds it.
  virtual Common::String GetName() = 0;
  virtual bool IsValue() = 0;
  virtual Common::Error Open(std::unique_ptr<Item>& out) = 0;
  // Removes the current child from storage; the position moves to the child after it.
  virtual Common::Error Delete() = 0;
};

class ItemProps {
 public:
  ItemProps() = default;
  ItemProps(const ItemProps&) = delete;
  ItemProps& operator=(const ItemProps&) = delete;
  virtual ~ItemProps() = default;

  // Empty when absent.
  virtual Common::String GetAttribute(const Common::String& name) = 0;
  virtual void SetAttribute(const Common::String& name, const Common::String& value) = 0;
  virtual Common::String GetText() = 0;
  virtual void SetText(const Common::String& text) = 0;
};

// Where the files of one mount point live: a directory (absolute, '/'-separated) and the
// prefix and suffix around a key's name in its file name.
struct MountRecord {
  Common::String directory;
  Common::String prefix;
  Common::String suffix;
};

// Makes the directory item of a mount point.
class ItemFab {
 public:
  ItemFab() = default;
  ItemFab(const ItemFab&) = delete;
  ItemFab& operator=(const ItemFab&) = delete;
  virtual ~ItemFab() = default;
  virtual Common::Error Create(const MountRecord& record, std::unique_ptr<Item>& out) = 0;
};

}  // namespace Common::Registry
