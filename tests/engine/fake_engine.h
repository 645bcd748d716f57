// Stand-ins for the transaction's collaborators in unit tests: a package whose answers the
// test sets, and an install method that records what it is asked and answers from a set.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/method/install_method.h"
#include "engine/package/package.h"
#include "setup_base/errors/installer_error.h"

namespace engine_test {

class FakePackage final : public PackageImpl {
 public:
  explicit FakePackage(std::string name, std::vector<std::string> needs = {})
      : name(std::move(name)), requirements(std::move(needs)) {}

  void GetAttribute(int index, Processor::String& text) const override {
    const std::string* values[kAttributeCount] = {&name,    &summary, &description,
                                                  &version, &release, &vendor};
    text = index >= 0 && index < kAttributeCount ? Processor::String(values[index]->c_str())
                                                 : Processor::String();
  }
  void GetRequires(DependencyList& list) const override {
    for (const std::string& requirement : requirements) {
      list.push_back(std::make_unique<NameDependency>(Processor::String(requirement.c_str())));
    }
  }
  std::uint64_t GetSize() const override { return size; }
  void GetConflicts(std::vector<std::string>& list) const override { list = conflicts; }
  void GetObsoletes(std::vector<std::string>& list) const override { list = obsoletes; }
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

// Records "install <name> nodeps=<0|1>", "remove <name>" and "installed? <capability>".
class RecordingMethod final : public InstallMethod {
 public:
  void Install(Package* package, rpmProgress*, const bool* nodeps) override {
    calls.push_back("install " + Name(*package) +
                    " nodeps=" + (nodeps != nullptr && *nodeps ? "1" : "0"));
  }
  void Remove(Package* package) override {
    calls.push_back("remove " + Name(*package));
    if (failing.count(Name(*package)) != 0) {
      TransactionError error(std::tmpfile());
      throw error;
    }
  }
  bool IsInstalled(const std::string& capability) override {
    calls.push_back("installed? " + capability);
    return installed.count(capability) != 0;
  }
  void PrepareDatabase() override {}

  static std::string Name(const Package& package) {
    std::string name;
    const Processor::String text = package.GetName();
    text.toUTF8String(name);
    return name;
  }

  std::vector<std::string> calls;
  std::set<std::string> installed;
  std::set<std::string> failing;  // packages whose removal raises TransactionError
};

}  // namespace engine_test
