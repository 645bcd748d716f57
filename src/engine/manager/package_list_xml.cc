// Package lists read from a feature definition: its "package" children and the "if" and
// "else" conditions on the kernel's and the C library's versions.
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "engine/manager/versions.h"
#include "engine/package/package.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"

namespace {

constexpr const char* kUnit =
    "products/vaultkit/install/msi/linux_install/mvsetup_utils/package_list";

// Ties a component name used in conditions to the function that finds the version in use.
struct Component {
  const char* name;
  std::string (*usedVersion)();
};

constexpr Component kComponents[] = {
    {"kernel", &GetUsedKernelVersion},
    {"glibc", &GetUsedGlibcVersion},
};

[[noreturn]] void RaiseInternal(int line, const char* format, const char* a,
                                const char* b = nullptr, const char* c = nullptr) {
  InternalError error(kUnit, line);
  error.Format(format, a, b, c);
  throw error;
}

// An "else" is skipped here because ParseIf reads it from its "if"; the other tags add no packages
// to the list.
bool IsSkippedTag(const std::string& name) {
  return name == "else" || name == "title" || name == "description" || name == "reg-value";
}

}  // namespace

PackageList::PackageList(const PackageList& source, const XmlTag& element, bool owns) : owns(owns) {
  Parse(source, element);
}

// Appends in document order, and a package named twice is added twice. The entries are the source
// list's own Package pointers, not copies. A missing or unknown name ends in a fatal message.
void PackageList::Parse(const PackageList& source, const XmlTag& element) {
  for (const XmlTag* child : element.Children) {
    if (child->Name == "package") {
      const std::string name = child->GetAttributeA("name", "");
      Package* package = name.empty() ? nullptr : source.FindByNameA(name.c_str());
      if (package == nullptr)
        RaiseFatalMessage(GetMessageStringW(MSG_CANNOT_FIND_PACKAGE), name.c_str());
      packages.push_back(package);
    } else if (child->Name == "if") {
      ParseIf(source, *child);
    } else if (!IsSkippedTag(child->Name)) {
      RaiseInternal(264, "Unknown tag \"%s\"", child->Name.c_str());
    }
  }
}

// Reads one branch of an "if" into this same list. For example, component "glibc" with version
// "2.17" and no condition counts as "eq": the direct children are read when the comparison holds,
// otherwise those of "else". Nested conditions work through the mutual recursion with Parse.
void PackageList::ParseIf(const PackageList& source, const XmlTag& element) {
  const std::string component = element.GetAttributeA("component", "");
  const std::string condition = element.GetAttributeA("condition", "eq");
  const std::string version = element.GetAttributeA("version", "");
  const Component* found = nullptr;
  for (const Component& known : kComponents) {
    if (component == known.name) found = &known;
  }
  if (found == nullptr) RaiseInternal(73, "Unknown component: \"%s\"", component.c_str());
  const std::string used = found->usedVersion();
  TraceLog::Info("Used version of \"%s\" is \"%s\"", component.c_str(), used.c_str());
  const int code = ConditionCode(condition);
  // An absent condition has already become "eq", so an empty one was written that way. A version
  // has no such default and must be given.
  if (condition.empty() || version.empty() || code == kConditionNone) {
    RaiseInternal(280, "Bad <if>: component=\"%s\" condition=\"%s\" version=\"%s\"",
                  component.c_str(), condition.c_str(), version.c_str());
  }
  // An undetermined version only warns; the comparison below still runs with the empty text and
  // picks the branch.
  if (used.empty()) TraceLog::Warning("Cannot determine version of used %s", component.c_str());
  if (CompareVersions(code, used, version)) {
    // Parse passes over the "else" children here, so the two branches never mix.
    Parse(source, element);
    return;
  }
  // Each "else" child is read, in order; without one the list stays unchanged.
  for (const XmlTag* child : element.Children) {
    if (child->Name == "else") Parse(source, *child);
  }
}
