// A private registry for one test: every registry tree made while the object lives keeps
// its machine keys in <tmp>/etc and the current user's keys in <tmp>/home, so that no test
// touches /etc/Tolvane or a home directory.
//
//   test_support::ScopedRegistryRoot registry;
//   Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Global", ...);
#pragma once

#include <string>

#include "core/linux/system_paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace test_support {

class ScopedRegistryRoot {
 public:
  ScopedRegistryRoot() = default;
  ScopedRegistryRoot(const ScopedRegistryRoot&) = delete;
  ScopedRegistryRoot& operator=(const ScopedRegistryRoot&) = delete;

  const std::string& Path() const { return dir_.path(); }
  std::string Machine() const { return Path() + "/etc"; }
  std::string User() const { return Path() + "/home"; }
  // The file of a key directly below HKLM\Software\Tolvane.
  std::string MachineFile(const std::string& key) const {
    return Machine() + "/" + key + ".config";
  }

 private:
  TempDir dir_;
  ScopedSystemPath machine_{Common::SystemPath::kRegistryMachineDir, Machine()};
  ScopedSystemPath user_{Common::SystemPath::kRegistryUserDir, User()};
};

}  // namespace test_support
