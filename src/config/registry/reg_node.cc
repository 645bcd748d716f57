/*
 * Keeps the live nodes of the registry tree and guards each one's item with the node's own mutex.
 * A node holds its parent strongly and its children weakly, so an open handle keeps its ancestors
 * alive and unused children go away. A child is made on first use and then shared through the
 * parent's cache, which lets handles to the same entry see each other's changes and deletion.
 * Deleting resets the item but not the node, so code must check for a null item after taking the
 * lock. Locks are taken from parent to child.
 */
#include "config/registry/reg_node.h"

#include <vector>

#include "config/registry/reg_errors.h"
#include "config/registry/reg_names.h"
#include "core/diag/safe_assert.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegEngineSource;
}  // namespace

namespace Common::Registry {
namespace {

using Guard = Common::LockGuard<Common::Mutex>;

Sort SortOf(ItemIterator& it) { return it.IsValue() ? Sort::kValue : Sort::kKey; }

}  // namespace

// The one-letter prefix lets a key and a value of the same name coexist in the cache: Global
// becomes kGlobal or vGlobal.
Common::String MakeItemKey(Sort sort, const Common::String& name) {
  if (sort != Sort::kKey && sort != Sort::kValue) {
    MV_SAFE_ASSERT_AT("sort == KEY || sort == VALUE", kRegEngineSource);
    sort = Sort::kValue;
  }
  return (sort == Sort::kKey ? u"k" : u"v") + name;
}

// ChildIterator ----------------------------------------------------------------------------

void ChildIterator::Next() {
  Guard lock(node_->mutex_);
  // Once the item is gone its iterator is left alone; IsValid then reports false, which ends any
  // loop over it.
  if (node_->item_ != nullptr) iterator_->Next();
}

bool ChildIterator::IsValid() {
  Guard lock(node_->mutex_);
  return node_->item_ != nullptr && iterator_->IsValid();
}

bool ChildIterator::IsValue() {
  Guard lock(node_->mutex_);
  return node_->item_ != nullptr && iterator_->IsValue();
}

Common::Error ChildIterator::Delete() {
  Guard lock(node_->mutex_);
  if (node_->item_ == nullptr) return MakeRegistryError(RegError::kDeletedItem, MV_SITE("Delete"));
  const Common::String key = MakeItemKey(SortOf(*iterator_), iterator_->GetName());
  // A cached child may still be open elsewhere. It is invalidated before the stored entry is
  // removed, so those handles find a deleted node instead of using an item whose entry is gone.
  if (NodePtr child = node_->GetChild(key)) {
    bool deleted;
    {
      Guard childLock(child->mutex_);
      deleted = child->item_ == nullptr;
    }
    if (deleted) return MakeRegistryError(RegError::kDeletedItem, MV_SITE("Delete"));
    child->Invalidate();
  }
  return iterator_->Delete();
}

// PropsHolder ------------------------------------------------------------------------------

PropsHolder::PropsHolder(NodePtr node, std::unique_ptr<ItemProps> props)
    : node_(std::move(node)), props_(std::move(props)) {
  // GetProps already holds this mutex when it builds the holder, so the mutex has to allow a
  // second lock by the same thread. The holder must be released on that thread too.
  node_->Mutex().Lock();
}

PropsHolder::~PropsHolder() {
  // The properties go while the lock is still held, and node_ keeps the mutex itself in existence
  // until after the unlock.
  props_.reset();
  node_->Mutex().Unlock();
}

// Node -------------------------------------------------------------------------------------

Node::Node(Common::String name, NodePtr parent, std::unique_ptr<Item> item)
    : name_(std::move(name)), parent_(std::move(parent)), item_(std::move(item)) {}

// Nodes are made through here so that a shared pointer owns them from the start; shared_from_this
// in the methods depends on it.
NodePtr Node::Make(Common::String name, NodePtr parent, std::unique_ptr<Item> item) {
  return NodePtr(new Node(std::move(name), std::move(parent), std::move(item)));
}

Node::~Node() {
  // The item goes first: for a registry file that is the write-back, which must run
  // while the parent (and the directory it lives in) still exists.
  item_.reset();
  cache_.clear();
  parent_.reset();
}

std::unique_ptr<ChildIterator> Node::CreateChildIterator() {
  Guard lock(mutex_);
  if (item_ == nullptr) return nullptr;
  std::unique_ptr<ItemIterator> it = item_->GetIterator();
  if (it == nullptr) return nullptr;
  return std::make_unique<ChildIterator>(shared_from_this(), std::move(it));
}

std::unique_ptr<PropsHolder> Node::GetProps() {
  Guard lock(mutex_);
  if (item_ == nullptr) return nullptr;
  std::unique_ptr<ItemProps> props = item_->GetProps();
  if (props == nullptr) return nullptr;
  return std::make_unique<PropsHolder>(shared_from_this(), std::move(props));
}

void Node::Invalidate() {
  Guard lock(mutex_);
  if (item_ == nullptr) return;
  // Strong references keep the children in place while they are invalidated. Expired cache entries
  // have no open node to tell.
  std::vector<NodePtr> live;
  for (auto& [key, weak] : cache_) {
    if (NodePtr child = weak.lock()) live.push_back(std::move(child));
  }
  // Goes from the bottom up: every live descendant has dropped its item before this one is marked
  // deleted and released.
  for (const NodePtr& child : live) child->Invalidate();
  item_->MarkDeleted();
  item_.reset();
}

// Null stands both for a name never cached and for a child already released. The callers hold the
// node's mutex, as no lock is taken here.
NodePtr Node::GetChild(const Common::String& key) {
  auto it = cache_.find(key);
  return it == cache_.end() ? nullptr : it->second.lock();
}

void Node::AddChild(const Common::String& key, const NodePtr& node) {
  if (GetChild(key) != nullptr) MV_SAFE_ASSERT_AT("!GetChild(id)", kRegEngineSource);
  cache_[key] = node;
}

// Returns the cached node for the iterator's entry or opens the entry and caches it. The callers
// hold the mutex, so two threads cannot make two nodes for one entry.
Common::Error Node::HoldChild(ItemIterator& iterator, NodePtr& out) {
  const Common::String name = iterator.GetName();
  const Common::String key = MakeItemKey(SortOf(iterator), name);
  if (NodePtr child = GetChild(key)) {
    out = std::move(child);
    return Common::Error();
  }
  std::unique_ptr<Item> item;
  Common::Error e = iterator.Open(item);
  if (e) return e;
  NodePtr child = Make(name, shared_from_this(), std::move(item));
  AddChild(key, child);
  out = std::move(child);
  return Common::Error();
}

Common::Error Node::TryHoldChild(Sort sort, const Common::String& name, NodePtr& out,
                                 bool& existed) {
  // Held from the search to the insertion, so two callers asking for the same new name cannot both
  // create it.
  Guard lock(mutex_);
  const Common::String key = MakeItemKey(sort, name);
  std::unique_ptr<ItemIterator> it = item_ != nullptr ? item_->GetIterator() : nullptr;
  if (it == nullptr) return MakeRegistryError(RegError::kDeletedItem, MV_SITE("TryHoldChild"));
  for (; it->IsValid(); it->Next()) {
    // The prefix takes part in the comparison, so the sort must match as well. Asking for GLOBAL
    // when Global is stored yields the existing node under its stored spelling.
    if (NamesEqualIgnoreCase(MakeItemKey(SortOf(*it), it->GetName()), key)) {
      existed = true;
      return HoldChild(*it, out);
    }
  }
  std::unique_ptr<Item> item;
  Common::Error e = item_->CreateSubitem(sort, name, item);
  if (e) return e;
  NodePtr child = Make(name, shared_from_this(), std::move(item));
  AddChild(key, child);
  existed = false;
  out = std::move(child);
  return Common::Error();
}

// Free operations --------------------------------------------------------------------------

Common::Error GetNode(ChildIterator& iterator, NodePtr& out) {
  Node& node = *iterator.WalkedNode();
  Guard lock(node.Mutex());
  if (node.IsDeleted()) return MakeRegistryError(RegError::kDeletedItem, MV_SITE("GetNode"));
  NodePtr child;
  Common::Error e = node.HoldChild(iterator.Items(), child);
  if (e) return e;
  {
    Guard childLock(child->Mutex());
    if (child->IsDeleted()) {
      return MakeRegistryError(RegError::kDeletedIterator, MV_SITE("GetNode"));
    }
  }
  out = std::move(child);
  return Common::Error();
}

namespace {

// The search's last phase: the first child of the sort whose name matches, or false.
bool SeekMatch(ChildIterator& it, Sort sort, const Common::String& head) {
  for (; it.IsValid(); it.Next()) {
    if ((sort == Sort::kValue) != it.IsValue()) continue;
    Common::String stored;
    {
      Guard lock(it.WalkedNode()->Mutex());
      // The node may have been deleted since IsValid, so this is tested again under the lock
      // before the iterator is read.
      if (!it.WalkedNode()->IsDeleted()) stored = it.Items().GetName();
    }
    if (NamesEqualIgnoreCase(stored, head)) return true;
  }
  return false;
}

}  // namespace

// Descends one path component per round and returns an iterator resting on the last match, so that
// the caller can open or delete it in place. For a\b it finds a, takes its node, and returns the
// iterator over the children of a that stands on b.
std::unique_ptr<ChildIterator> FindChildNode(const NodePtr& start, Sort sort,
                                             const Common::String& path) {
  NodePtr node = start;
  Common::String rest = path;
  for (;;) {
    auto [head, tail] = SplitFirstPathComponent(rest, u'\\');
    if (head.empty()) MV_SAFE_ASSERT_AT("!name.empty()", kRegEngineSource);
    // Value names are not paths, so a value is looked for only directly below the start node.
    if (sort == Sort::kValue && !tail.empty()) return nullptr;
    std::unique_ptr<ChildIterator> it = node->CreateChildIterator();
    if (it == nullptr) return nullptr;
    if (!SeekMatch(*it, sort, head)) return nullptr;
    if (tail.empty()) return it;
    NodePtr child;
    if (GetNode(*it, child)) return nullptr;
    node = std::move(child);
    rest = std::move(tail);
  }
}

}  // namespace Common::Registry
