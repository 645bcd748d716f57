// System packages as yum knows them: a name, a capability or a package file, resolved
// through yum's queries on first use.
#include <memory>
#include <string>

#include "engine/package/package.h"
#include "run/yum/yum_query.h"

namespace {

// GetAttribute hands its index to the yum query unchanged, so reordering either set of constants
// has to stop the build instead of silently swapping, say, version and release.
static_assert(kYumName == kAttributeName && kYumSummary == kAttributeSummary &&
                  kYumDescription == kAttributeDescription && kYumVersion == kAttributeVersion &&
                  kYumRelease == kAttributeRelease && kYumVendor == kAttributeVendor,
              "yum's answers use the package model's attribute indexes");

// The accessors that need yum's answer call Resolve before they read query_, and a new one must
// keep that order. The three list getters only clear the caller's list, so asking for them starts
// no query.
class PackageYUM final : public PackageImpl {
 public:
  PackageYUM(std::string spec, std::int32_t kind, std::string name)
      : query_(std::move(spec), kind, std::move(name)) {}

  void GetAttribute(int index, Processor::String& text) const override {
    query_.Resolve();
    query_.GetAttribute(index, text);
  }
  const char* GetFilePath() const override {
    query_.Resolve();
    return query_.GetFilePath().c_str();
  }
  std::uint64_t GetSize() const override {
    query_.Resolve();
    return query_.GetSize();
  }
  void GetRequires(DependencyList& list) const override { list.clear(); }
  void GetConflicts(std::vector<std::string>& list) const override { list.clear(); }
  void GetObsoletes(std::vector<std::string>& list) const override { list.clear(); }

 private:
  // Answers are learnt lazily behind the const accessors.
  mutable YumPackageQuery query_;
};

}  // namespace

std::unique_ptr<Package> CreatePackageYUM(const char* spec, std::int32_t kind, const char* name) {
  // A std::string must not be built from a null pointer, so a null spec or name travels on as an
  // empty string.
  return std::make_unique<PackageYUM>(spec != nullptr ? spec : "", kind,
                                      name != nullptr ? name : "");
}
