// The registry clean-up of an uninstallation: the registry values the product's features
// declare in install.xml are deleted, except those another installed product of the family
// declares too. Keys stay; a value already gone counts as deleted. Failures are
// Common::Error 0x620001 "Registry cleanup internal error", the reason attached.
//
//   std::unique_ptr<RegistryCleanser> cleanser;
//   if (Common::Error e = CreateRegistryCleanser(ownDir, otherDirs, cleanser)) throw e;
//   ...                                                  // the packages are removed
//   if (Common::Error e = cleanser->DeleteUnusedRegistryEntries()) throw e;
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

inline constexpr std::uint32_t kRegistryCleanupError = 0x620001;

class RegistryCleanser {
 public:
  virtual ~RegistryCleanser() = default;
  // Deletes every value no other product declares; stops at the first failure.
  virtual Common::Error DeleteUnusedRegistryEntries() = 0;
};

// Collects the declarations of the product (its uninstall directory `ownDir`) and counts
// those of the products of `installedDirs` (the own directory among them is passed over).
// On success `cleanser` holds the new object; on failure it is left as it was.
Common::Error CreateRegistryCleanser(const Common::String& ownDir,
                                     const std::vector<Common::String>& installedDirs,
                                     std::unique_ptr<RegistryCleanser>& cleanser);
