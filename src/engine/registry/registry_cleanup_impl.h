// Inside the registry clean-up: the declared values with their usage counts, the loading of
// one directory's declarations and a cleanser over a list, for the tests of the counting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "engine/registry/registry_cleanup.h"

struct RegistryCleanupEntry {
  int usage = 0;  // how many other products declare the value
  std::uint64_t root = 0;
  Common::String key;
  Common::String name;
};
using RegistryCleanupList = std::vector<RegistryCleanupEntry>;

// The own product's declarations are appended (usage 0); another product's raise the usage
// of the entries with the same root, key and name (case ignored).
Common::Error LoadInstallInfo(const Common::String& dir, bool other, RegistryCleanupList& entries);
std::unique_ptr<RegistryCleanser> MakeRegistryCleanser(RegistryCleanupList entries);
