// Scoped changes of the process state that tests make: an environment variable set or
// removed, and an entry of the table of system paths pointed at a fixture. Each puts the
// previous state back when it goes.
//
//   test_support::ScopedEnv home("HOME", dir.path());
//   test_support::ScopedEnv noLang("LANG", std::nullopt);
//   test_support::ScopedSystemPath fips(Common::SystemPath::kFipsEnabled, dir.File("fips"));
#pragma once

#include <optional>
#include <string>

#include "core/linux/system_paths.h"

namespace test_support {

class ScopedEnv {
 public:
  // Sets `name` to `value`, or removes it for nullopt.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

class ScopedSystemPath {
 public:
  ScopedSystemPath(Common::SystemPath which, std::string path);
  ~ScopedSystemPath();
  ScopedSystemPath(const ScopedSystemPath&) = delete;
  ScopedSystemPath& operator=(const ScopedSystemPath&) = delete;

 private:
  Common::SystemPath which_;
  std::string previous_;
};

}  // namespace test_support
