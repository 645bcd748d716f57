// Stand-ins for the transaction's collaborators in unit tests: a package whose answers the
// test sets (test support's), and an install method that records what it is asked and answers from
// a set.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/method/install_method.h"
#include "engine/package/package.h"
#include "run/errors/installer_error.h"
#include "support/fake_package.h"

namespace engine_test {

using FakePackage = test_support::FakePackage;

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
