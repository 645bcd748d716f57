// A package whose answers the test sets (name, version, release, requirements, size,
// conflicts, obsoletes, file), for tests of code that reads packages of a transaction
// without rpm.
//
//   test_support::FakePackage fsguard("fsguard");
//   fsguard.version = "1.1";  fsguard.release = "1602";
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/package/package.h"

namespace test_support {

// The getters read the public fields at each call, so a test can change a field after construction
// and the next call answers with the new value.
class FakePackage final : public PackageImpl {
 public:
  explicit FakePackage(std::string name, std::vector<std::string> needs = {})
      : name(std::move(name)), requirements(std::move(needs)) {}

  void GetAttribute(int index, Processor::String& text) const override {
    // The position is the attribute's index: 0 is the name, 3 the version, 5 the vendor. A change
    // of order here changes which text an index gives.
    const std::string* values[kAttributeCount] = {&name,    &summary, &description,
                                                  &version, &release, &vendor};
    // An index of -1 or of kAttributeCount gives an empty text instead of reading outside the
    // table.
    text = index >= 0 && index < kAttributeCount ? Processor::String(values[index]->c_str())
                                                 : Processor::String();
  }
  // Appends to what `list` already holds, whereas GetConflicts and GetObsoletes replace their
  // list.
  void GetRequires(DependencyList& list) const override {
    for (const std::string& requirement : requirements) {
      list.push_back(std::make_unique<NameDependency>(Processor::String(requirement.c_str())));
    }
  }
  std::uint64_t GetSize() const override { return size; }
  void GetConflicts(std::vector<std::string>& list) const override { list = conflicts; }
  void GetObsoletes(std::vector<std::string>& list) const override { list = obsoletes; }
  // The pointer refers to `file` itself, so it holds only until that field changes or the package
  // goes.
  const char* GetFilePath() const override { return file.empty() ? nullptr : file.c_str(); }
  bool IsRpmFile() const override { return !file.empty(); }

  std::string name;
  std::vector<std::string> requirements;
  std::string summary;
  std::string description;
  std::string version = "1.0";
  std::string release = "1";
  std::string vendor;
  std::uint64_t size = 100;
  std::vector<std::string> conflicts;
  std::vector<std::string> obsoletes;
  std::string file;
};

}  // namespace test_support
