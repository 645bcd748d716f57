// The registry engine: one Node per live key or value of a tree, made on demand over the
// storage items and shared by every handle, iterator and child below it. A node's child
// cache holds weak references only, so a node lives exactly as long as something uses it
// and its item (for a registry file: the loaded document) is released with it.
//
// Locks are taken ancestor before descendant; each node's recursive mutex guards its item
// pointer, its cache and, through a PropsHolder, the props of its item.
#pragma once

#include <map>
#include <memory>

#include "config/registry/reg_items.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "core/threads/mutex.h"

namespace Common::Registry {

class Node;
using NodePtr = std::shared_ptr<Node>;

// "k" + name for a key, "v" + name for a value.
Common::String MakeItemKey(Sort sort, const Common::String& name);

// Walks the children of one node; each step locks that node for its own duration.
class ChildIterator {
 public:
  ChildIterator(NodePtr node, std::unique_ptr<ItemIterator> iterator)
      : node_(std::move(node)), iterator_(std::move(iterator)) {}

  void Next();
  bool IsValid();
  bool IsValue();
  // Removes the current child (and invalidates its live node first).
  Common::Error Delete();

  const NodePtr& WalkedNode() const { return node_; }
  ItemIterator& Items() { return *iterator_; }

 private:
  NodePtr node_;
  std::unique_ptr<ItemIterator> iterator_;
};

// The props of a node's item with the node's mutex held for the holder's whole life.
class PropsHolder {
 public:
  PropsHolder(NodePtr node, std::unique_ptr<ItemProps> props);
  ~PropsHolder();
  PropsHolder(const PropsHolder&) = delete;
  PropsHolder& operator=(const PropsHolder&) = delete;
  ItemProps& Props() { return *props_; }

 private:
  NodePtr node_;
  std::unique_ptr<ItemProps> props_;
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  static NodePtr Make(Common::String name, NodePtr parent, std::unique_ptr<Item> item);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const Common::String& Name() const { return name_; }
  Common::Mutex& Mutex() { return mutex_; }
  // Under the caller's lock.
  bool IsDeleted() const { return item_ == nullptr; }

  std::unique_ptr<ChildIterator> CreateChildIterator();
  std::unique_ptr<PropsHolder> GetProps();
  // Deletes this node and every live descendant (depth first).
  void Invalidate();

  // The caller holds this node's lock for the three below.
  NodePtr GetChild(const Common::String& key);
  void AddChild(const Common::String& key, const NodePtr& node);
  Common::Error HoldChild(ItemIterator& iterator, NodePtr& out);

  // Under its own lock: the existing child of that sort and name (any case), or a new one.
  Common::Error TryHoldChild(Sort sort, const Common::String& name, NodePtr& out, bool& existed);

 private:
  friend class ChildIterator;
  Node(Common::String name, NodePtr parent, std::unique_ptr<Item> item);

  Common::String name_;
  NodePtr parent_;
  std::map<Common::String, std::weak_ptr<Node>> cache_;
  Common::Mutex mutex_;
  std::unique_ptr<Item> item_;
};

// The node at the iterator's position.
Common::Error GetNode(ChildIterator& iterator, NodePtr& out);

// The '\'-separated path below `start`: an iterator positioned on the match (whose node
// is the parent of the match), or null when nothing matches.
std::unique_ptr<ChildIterator> FindChildNode(const NodePtr& start, Sort sort,
                                             const Common::String& path);

}  // namespace Common::Registry
