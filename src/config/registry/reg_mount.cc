/*
 * Builds a registry tree whose upper names exist only in memory and whose mount points lead to
 * directories on disk. AddRegistryMount turns key paths into a tree of MountNode, and MemItem and
 * MemIterator present that tree to the node engine as if it were stored keys. On reaching a leaf,
 * the iterator hands its record to the factory, and from there on the items come from the factory.
 * OpenRegistryTree gathers the directories and mounts, then DoCreateRegistry wraps them in a
 * RootItem and opens the requested root by name. The mount tree must be complete before that, as
 * the items only read it.
 */
#include "config/registry/reg_mount.h"

#include <unistd.h>

#include <cstdlib>

#include "config/registry/reg_dir_item.h"
#include "config/registry/reg_errors.h"
#include "config/registry/reg_key_impl.h"
#include "config/registry/reg_names.h"
#include "config/registry/reg_node.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"
#include "core/text/utf.h"
#include "files/linux/user_info.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegEngineSource;
}  // namespace

namespace Common::Registry {
namespace {

struct RootName {
  std::uint64_t value;
  const char16_t* name;
};

// Gives the first path component for each numeric root. It has to match the first component of
// some mount path, letter case aside, or opening that root ends in kSubkeyNotFound.
constexpr RootName kRoots[] = {
    {Common::HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"},
    {Common::HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {Common::HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},
    {Common::HKEY_USERS, u"HKEY_USERS"},
};

Common::String MakerName() {
  const char16_t* name = GetMessageStringW(MSG_MAKER_NAME);
  return name != nullptr ? Common::String(name) : Common::String();
}

// A name above the mount points: lists the mount tree's children, stores nothing.
class MemItem : public Item {
 public:
  // Both pointers are borrowed. RootItem owns the targets, so items and iterators made from them
  // must not outlive it.
  MemItem(const MountNode* node, ItemFab* fab) : node_(node), fab_(fab) {}

  std::unique_ptr<ItemIterator> GetIterator() override;
  // With no properties to offer, Node::GetProps returns null for these names as well.
  std::unique_ptr<ItemProps> GetProps() override { return nullptr; }
  void MarkDeleted() override {}
  // TryHoldChild looks through the existing children first, so this is reached just for a name
  // that no mount provides at this level.
  Common::Error CreateSubitem(Sort, const Common::String&, std::unique_ptr<Item>&) override {
    return MakeRegistryError(RegError::kNotSupported, MV_SITE("CreateSubitem"));
  }

 protected:
  const MountNode* node_;
  ItemFab* fab_;
};

// Walks the children of one mount node by index, in the order they were mounted. They are all
// keys, so a search for a value finds nothing here.
class MemIterator final : public ItemIterator {
 public:
  MemIterator(const MountNode* node, ItemFab* fab) : node_(node), fab_(fab) {}

  void Next() override { ++position_; }
  bool IsValid() override { return position_ < node_->children.size(); }
  Common::String GetName() override {
    return IsValid() ? node_->children[position_]->name : Common::String();
  }
  bool IsValue() override { return false; }
  Common::Error Open(std::unique_ptr<Item>& out) override {
    if (!IsValid()) return MakeRegistryError(RegError::kDeletedItem, MV_SITE("Open"));
    const MountNode* child = node_->children[position_].get();
    // The step from memory to disk: a leaf is opened by the factory from its record, an inner node
    // becomes another MemItem over the same mount tree.
    if (child->IsLeaf()) return fab_->Create(*child->record, out);
    out = std::make_unique<MemItem>(child, fab_);
    return Common::Error();
  }
  Common::Error Delete() override {
    return MakeRegistryError(RegError::kNotSupported, MV_SITE("Delete"));
  }

 private:
  const MountNode* node_;
  ItemFab* fab_;
  std::size_t position_ = 0;
};

std::unique_ptr<ItemIterator> MemItem::GetIterator() {
  return std::make_unique<MemIterator>(node_, fab_);
}

// The top item: owns the mount tree and the factory for the whole life of the tree.
class RootItem final : public MemItem {
 public:
  // The base is initialised before the members, so it reads the raw pointers while the arguments
  // still own the objects. Moving the owners afterwards leaves the objects where they are, and the
  // pointers stay valid.
  RootItem(std::unique_ptr<MountNode> tree, std::unique_ptr<ItemFab> fab)
      : MemItem(tree.get(), fab.get()), tree_(std::move(tree)), fabHolder_(std::move(fab)) {}

 private:
  std::unique_ptr<MountNode> tree_;
  std::unique_ptr<ItemFab> fabHolder_;
};

// Prefers the user record of the real user id and falls back to the HOME variable. When neither is
// there, found is false and the result is empty.
Common::String HomeDirectory(bool& found) {
  UserInfo user;
  if (GetUserInfo(getuid(), user, false)) {
    found = true;
    return FromSystemFileName(user.home.c_str());
  }
  const char* home = std::getenv("HOME");
  found = home != nullptr;
  return found ? FromSystemFileName(home) : Common::String();
}

}  // namespace

// HKEY_CURRENT_USER is left out because its directory depends on the user; OpenRegistryTree adds
// it. For the machine directory /etc/x, the Policies mount lies in /etc/x/Policies and HKEY_USERS
// in /etc/x/Users.
std::unique_ptr<MountNode> BuildRegistryMountTable(const Common::String& machineDirectory) {
  auto tree = std::make_unique<MountNode>();
  tree->name = u"root";
  const Common::String maker = MakerName();
  AddRegistryMount(*tree, u"HKEY_LOCAL_MACHINE\\Software\\" + maker,
                   {machineDirectory, Common::String(), u".config"});
  AddRegistryMount(*tree, u"HKEY_LOCAL_MACHINE\\Software\\Policies\\" + maker,
                   {machineDirectory + u"/Policies", Common::String(), u".config"});
  AddRegistryMount(*tree, u"HKEY_CLASSES_ROOT",
                   {machineDirectory + u"/ClassesRoot", Common::String(), u".config"});
  AddRegistryMount(*tree, u"HKEY_USERS",
                   {machineDirectory + u"/Users", Common::String(), u".config"});
  return tree;
}

// Walks down the path, adding inner nodes as needed, and hangs a leaf with a copy of the record at
// the last component. For A\B\C and then A\B\D\C, the second call reuses A and B and adds D with a
// leaf C below it.
void AddRegistryMount(MountNode& tree, const Common::String& path, const MountRecord& record) {
  MountNode* node = &tree;
  Common::String rest = path;
  for (;;) {
    // A leaf hands everything below it to the factory, so a mount path must not run through
    // another mount point.
    if (node->IsLeaf()) MV_SAFE_ASSERT_AT("!tree.IsLeaf()", kRegEngineSource);
    auto [head, tail] = SplitFirstPathComponent(rest, u'\\');
    if (head.empty()) MV_SAFE_ASSERT_AT("!name.empty()", kRegEngineSource);
    if (tail.empty()) {
      auto leaf = std::make_unique<MountNode>();
      leaf->name = head;
      leaf->record = std::make_unique<MountRecord>(record);
      node->children.push_back(std::move(leaf));
      return;
    }
    MountNode* next = nullptr;
    for (const auto& child : node->children) {
      // The comparison is exact here, while lookups in the finished tree ignore case, so mounts
      // sharing a prefix must spell it alike.
      if (child->name == head) next = child.get();
    }
    if (next == nullptr) {
      node->children.push_back(std::make_unique<MountNode>());
      next = node->children.back().get();
      next->name = head;
    }
    node = next;
    rest = std::move(tail);
  }
}

// Takes ownership of the mount tree but not of base, which is duplicated for the factory and stays
// the caller's to release.
Common::Error DoCreateRegistry(std::unique_ptr<Common::RegKey>& key, std::uint64_t root,
                               rio_dir* base, std::unique_ptr<MountNode> tree,
                               WriteBackStatusPtr status) {
  if (base == nullptr) {
    return MakeRegistryError(RegError::kBadDirectoryInitializer, MV_SITE("DoCreateRegistry"));
  }
  const char16_t* rootName = nullptr;
  for (const RootName& row : kRoots) {
    if (row.value == root) rootName = row.name;
  }
  if (rootName == nullptr) {
    return MakeRegistryError(RegError::kBadDirectoryInitializer, MV_SITE("DoCreateRegistry"));
  }
  if (tree == nullptr) {
    MV_SAFE_ASSERT_AT("StandardTreeHolder.get() && Fab.get()", kRegEngineSource);
    tree = std::make_unique<MountNode>();
  }
  // A caller that wants no outcome passes null; the factory still gets a status object to work
  // with.
  if (status == nullptr) status = std::make_shared<WriteBackStatus>(false);
  auto fab = std::make_unique<CommonDirItemFab>(std::unique_ptr<rio_dir>(base->Duplicate()),
                                                std::move(status));
  NodePtr top =
      Node::Make(u"root", nullptr, std::make_unique<RootItem>(std::move(tree), std::move(fab)));
  // This handle is needed only for the lookup. The opened key's node holds its parent, which keeps
  // the root item, and with it the mount tree and factory, alive after the return.
  RegKeyImpl rootKey(std::move(top));
  return rootKey.OpenSubkey(rootName, key);
}

Common::String MachineDirectory() {
  const std::string& machine = Common::GetSystemPath(Common::SystemPath::kRegistryMachineDir);
  Common::String wide;
  Utf8ToUtf16(wide, machine.c_str(), machine.size());
  return wide;
}

// A configured directory wins. Otherwise it is a hidden directory in the home directory: /home/u
// with the maker name M gives /home/u/.M. Without a usable home directory the machine directory
// serves instead.
Common::String UserDirectory() {
  const std::string& configured = Common::GetSystemPath(Common::SystemPath::kRegistryUserDir);
  if (!configured.empty()) return FromSystemFileName(configured.c_str());
  bool found = false;
  const Common::String home = HomeDirectory(found);
  if (!found || home.empty()) return MachineDirectory();
  return home + u"/." + MakerName();
}

Common::Error OpenRegistryTree(std::unique_ptr<Common::RegKey>& key, std::uint64_t root,
                               const WriteBackStatusPtr& status) {
  const Common::String user = UserDirectory();
  std::unique_ptr<MountNode> tree = BuildRegistryMountTable(MachineDirectory());
  // The file prefix .hkcu_ is given to this mount alone; the machine mounts leave theirs empty.
  AddRegistryMount(*tree, u"HKEY_CURRENT_USER", {user, u".hkcu_", u".config"});
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  // The mount records carry full paths, so the base they are resolved against is the root of the
  // file system.
  std::unique_ptr<rio_dir> top(current->OpenDir(u"/"));
  if (top == nullptr) return current->TakeLastError();
  return DoCreateRegistry(key, root, top.get(), std::move(tree), status);
}

}  // namespace Common::Registry

namespace Common {

// Passing no status means the write-back outcome is not reported to this caller.
Common::Error OpenPredefinedKey(std::unique_ptr<RegKey>& key, std::uint64_t root) {
  return Registry::OpenRegistryTree(key, root, nullptr);
}

}  // namespace Common
