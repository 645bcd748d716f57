// Scoped changes of the process state that tests make: an environment variable set or
// removed, an entry of the table of system paths pointed at a fixture, and the umask. Each
// puts the previous state back when it goes.
//
//   test_support::ScopedEnv home("HOME", dir.path());
//   test_support::ScopedEnv noLang("LANG", std::nullopt);
//   test_support::ScopedSystemPath fips(Common::SystemPath::kFipsEnabled, dir.File("fips"));
//   test_support::ScopedUmask open(0);
#pragma once

#include <sys/types.h>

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

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

}  // namespace test_support
