// The shared package behaviour, name dependencies and the lookups of a package list.
#include "engine/package/package.h"

#include <cstdlib>

#include "engine/manager/versions.h"
#include "engine/package/rpm_query.h"

namespace {

// Looked up by attribute index, so the order here must stay that of the indexes. A list shorter
// than kAttributeCount would still compile and leave null pointers at its end.
constexpr const char* kAttributeTags[kAttributeCount] = {"NAME",    "SUMMARY", "DESCRIPTION",
                                                         "VERSION", "RELEASE", "VENDOR"};

Processor::String SubstitutedName(const Processor::String& name) {
  if (name == Processor::String("tolvane-glibc") && IsGlibcOlderThan("2.3.2")) {
    return Processor::String("tolvane-glibc-compat");
  }
  if (name == Processor::String("dkms")) {
    // dkms 2.0 stands in for dkms on systems whose bash is that old.
    const std::string major = ReadCommandOutput("echo ${BASH_VERSINFO[0]}");
    if (!major.empty()) {
      // atoi gives 0 for text that is not a number, so unreadable output keeps "dkms", as does a
      // major version of 3 or more.
      const int version = std::atoi(major.c_str());
      if (version == 1 || version == 2) return Processor::String("dkms20");
    }
  }
  return name;
}

}  // namespace

const char* PackageAttributeTag(int index) {
  // An index out of range gives an empty string, never null.
  return index >= 0 && index < kAttributeCount ? kAttributeTags[index] : "";
}

// Empty parts take their hyphen with them: "gcc", "4.8" and "5" give "gcc-4.8-5", and without a
// version "gcc-5".
Processor::String PackageImpl::GetFullName() const {
  Processor::String name = GetName();
  const Processor::String version = GetVersion();
  const Processor::String release = GetRelease();
  if (!version.isEmpty()) name.append(u'-').append(version);
  if (!release.isEmpty()) name.append(u'-').append(release);
  return name;
}

std::unique_ptr<XmlTag> PackageImpl::ToXml() const {
  auto element = std::make_unique<XmlTag>("package");
  element->SetAttribute("name", GetName().ToCommon());
  element->SetAttribute("version", GetVersion().ToCommon());
  element->SetAttribute("release", GetRelease().ToCommon());
  DependencyList requirements;
  GetRequires(requirements);
  for (const std::unique_ptr<PackageDependency>& dependency : requirements) {
    // Inserting at the current child count appends, which keeps the requirements in order;
    // release() gives up this side's ownership of the child.
    element->InsertChild(element->Text.size(), dependency->ToXml().release());
  }
  return element;
}

NameDependency::NameDependency(const Processor::String& name) : name_(SubstitutedName(name)) {}

std::unique_ptr<NameDependency> NameDependency::FromXml(const XmlTag& element) {
  const Common::String name = element.GetAttribute("name", Common::String());
  // A missing name attribute reads as empty, so both cases give null, which the caller must check.
  if (name.empty()) return nullptr;
  return std::make_unique<NameDependency>(Processor::String(name));
}

bool NameDependency::IsSatisfiedBy(const Package& package) const {
  // Compares with the substituted name, so a dependency made for "dkms" may accept only "dkms20".
  return package.GetName() == name_;
}

std::unique_ptr<PackageDependency> NameDependency::Clone() const {
  // The name was substituted at construction; the tagged constructor takes it as it is, which
  // spares another run of the bash query.
  return std::unique_ptr<NameDependency>(new NameDependency(name_, Substituted{}));
}

std::unique_ptr<XmlTag> NameDependency::ToXml() const {
  auto element = std::make_unique<XmlTag>("dependency");
  element->SetAttribute("name", name_.ToCommon());
  return element;
}

PackageList::~PackageList() {
  if (!owns) return;
  // With `owns` set, pointers handed out by the lookups die with the list.
  for (Package* package : packages) delete package;
}

Package* PackageList::FindByName(const Processor::String& name) const {
  for (Package* package : packages) {
    // Null entries are skipped, and the first match in list order wins.
    if (package != nullptr && package->GetName() == name) return package;
  }
  return nullptr;
}

Package* PackageList::FindByNameA(const char* name) const {
  return FindByName(Processor::String(name));
}

Package* PackageList::FindSatisfying(const PackageDependency& dependency) const {
  for (Package* package : packages) {
    if (package != nullptr && dependency.IsSatisfiedBy(*package)) return package;
  }
  return nullptr;
}

bool PackageList::HasSatisfying(const PackageDependency& dependency) const {
  return FindSatisfying(dependency) != nullptr;
}
