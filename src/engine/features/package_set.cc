/*
 * Builds the features from install.xml: the manager makes the sets from the root's elements, and a
 * set collects its packages from the shared source list. The manager keeps a reference to that
 * list, which must outlive it; FindById hands out pointers to objects that the manager owns.
 */
#include "engine/features/package_set.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/detect/system_detect.h"
#include "run/errors/installer_error.h"

namespace {

constexpr const char* kUnit = "products/vaultkit/install/msi/linux_install/package_set";

}  // namespace

PackageSet::PackageSet(const XmlTag& element, const PackageList& source)
    : PackageList(source, element, false) {
  id = element.GetAttributeA("name", "");
  if (id.empty()) {
    InternalError error(kUnit, 14);
    error.Format("package-set id not specified");
    throw error;
  }
  title = Processor::String(element.GetAttribute("display", {}));
  Package* main = source.FindByNameA(id.c_str());
  // The lines below dereference main, so this call must not return.
  if (main == nullptr) RaiseFatalMessage(GetMessageStringW(MSG_CANNOT_FIND_PACKAGE), id.c_str());
  if (title.isEmpty()) title = main->GetSummary();
  level = element.GetAttributeUInt("level", 100);
  baseFeature = element.GetAttributeUInt("basefeature", 0) != 0;
  requiredIds = element.GetAttributeA("requires", "");
  description = main->GetDescription();
  // The main package comes after those the element lists.
  packages.push_back(main);
  for (const XmlTag* child : element.Children) {
    if (child->Name == "reg-value") AddRegistryEntry(registryEntries, *child);
  }
}

void PackageSetManager::Load(const XmlTag& root) {
  const bool noDkms = TestDefConfigFlag(LV_NO_DKMS_CLOUD_LINUX);
  for (const XmlTag* child : root.Children) {
    if (child->Name != "feature_def") continue;
    // Matches anywhere in the name and with exact case, so "dkms-agent" and "my-dkms" would both
    // be skipped.
    if (noDkms && child->GetAttributeA("name", "").find("dkms") != std::string::npos) continue;
    sets_.push_back(std::make_unique<PackageSet>(*child, source_));
  }
}

PackageSet* PackageSetManager::FindById(const std::string& id) const {
  for (const auto& set : sets_) {
    if (set->id == id) return set.get();
  }
  return nullptr;
}

void PackageSetManager::GetSelectableIds(std::vector<std::string>& ids) const {
  ids.clear();
  for (const auto& set : sets_) {
    if (!set->baseFeature) ids.push_back(set->id);
  }
}
