// The product's features ("components"): one package set per "feature_def" element of
// install.xml, holding the packages the element lists and the feature's main package (the
// one named like the feature), with the registry values it declares. Base features are
// never offered; they come in as requirements of the others.
//
//   PackageSetManager features(pool);
//   features.Load(*installXmlRoot);            // FatalError "Cannot find package %s."
//   PackageSet* agent = features.FindById("KeepAndMendAgent");
//   transaction.AddPackageSet(*agent, agent->registryEntries);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/processor/processor_string.h"
#include "engine/manager/package_manager.h"
#include "engine/package/package.h"
#include "engine/registry/registry_entry.h"
#include "files/xml/xml_tag.h"

class PackageSet : public PackageList {
 public:
  // InternalError "package-set id not specified" for an element without a name; FatalError
  // "Cannot find package %s." when the source has no main package or lacks a listed one.
  PackageSet(const XmlTag& element, const PackageList& source);

  std::string id;
  Processor::String title;  // "display", else the main package's summary
  Processor::String description;
  std::uint32_t level = 100;  // above 100: never marked at first in the dialog
  RegistryEntryList registryEntries;
  bool baseFeature = false;
  std::string requiredIds;  // "requires": comma-separated feature ids, as written
};

class PackageSetManager {
 public:
  explicit PackageSetManager(const PackageList& source) : source_(source) {}
  PackageSetManager(const PackageSetManager&) = delete;
  PackageSetManager& operator=(const PackageSetManager&) = delete;

  // A set for every "feature_def" child of the root, in order; on systems flagged
  // LV_NO_DKMS_CLOUD_LINUX none for the features whose id names dkms.
  void Load(const XmlTag& root);
  // The first set whose id is exactly `id`, or null.
  PackageSet* FindById(const std::string& id) const;
  // The ids of the sets that are not base features, in order (the vector is emptied first).
  void GetSelectableIds(std::vector<std::string>& ids) const;

  const std::vector<std::unique_ptr<PackageSet>>& Sets() const { return sets_; }

 private:
  const PackageList& source_;
  std::vector<std::unique_ptr<PackageSet>> sets_;
};
