// The system packages a step asks to install, recorded instead of installed: "yum <name>"
// or "apt <name>" each, and every install answering `succeed`.
//
//   test_support::FakeSystemPackages packages;
//   InstallJava8(packages);
//   EXPECT_EQ(packages.calls, (std::vector<std::string>{"apt openjdk-8-jre-headless"}));
#pragma once

#include <string>
#include <vector>

#include "setup/install/java8.h"

namespace test_support {

class FakeSystemPackages final : public SystemPackageInstaller {
 public:
  bool InstallViaYum(const std::string& name) override {
    calls.push_back("yum " + name);
    return succeed;
  }
  bool InstallViaApt(const std::string& name) override {
    calls.push_back("apt " + name);
    return succeed;
  }
  bool succeed = true;
  std::vector<std::string> calls;
};

}  // namespace test_support
