// Roots and mount points: which key paths are directories on disk and how their files are
// named, the memory items that stand for the names above the mount points, and the
// creation of a registry tree over them.
//
//   HKEY_LOCAL_MACHINE\Software\Tolvane\Global        -> /etc/Tolvane/Global.config
//   HKEY_CURRENT_USER\Software\Tolvane                -> <home>/.Tolvane/.hkcu_Software.config
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/registry/reg_items.h"
#include "config/registry/registry.h"
#include "config/registry/write_status.h"
#include "files/iface/dir.h"

namespace Common::Registry {

// A node of the mount tree: inner (children in insertion order) or a leaf with a record.
struct MountNode {
  Common::String name;
  std::vector<std::unique_ptr<MountNode>> children;
  std::unique_ptr<MountRecord> record;  // set for a leaf
  bool IsLeaf() const { return record != nullptr; }
};

// The machine mounts over `machineDirectory` (HKLM's Software and Policies keys of the
// maker, HKEY_CLASSES_ROOT, HKEY_USERS).
std::unique_ptr<MountNode> BuildRegistryMountTable(const Common::String& machineDirectory);
void AddRegistryMount(MountNode& tree, const Common::String& path, const MountRecord& record);

// A tree over `tree` whose files lie below `base`. A non-null `status` receives the
// tree's write-back outcome, which the caller reads once the tree is released.
Common::Error DoCreateRegistry(std::unique_ptr<Common::RegKey>& key, std::uint64_t root,
                               rio_dir* base, std::unique_ptr<MountNode> tree,
                               WriteBackStatusPtr status = nullptr);

// OpenPredefinedKey with the write-back outcome going to `status`.
Common::Error OpenRegistryTree(std::unique_ptr<Common::RegKey>& key, std::uint64_t root,
                               const WriteBackStatusPtr& status);

// The machine directory ("/etc/Tolvane") and the current user's directory.
Common::String MachineDirectory();
Common::String UserDirectory();

}  // namespace Common::Registry
