// A private registry for one test: every registry tree made while the object lives keeps
// its machine keys in <tmp>/etc and the current user's keys in <tmp>/home, so that no test
// touches /etc/Tolvane or a home directory.
//
//   test_support::ScopedRegistryRoot registry;
//   Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Global", ...);
#pragma once

#include <string>

#include "config/registry/reg_mount.h"
#include "core/text/utf.h"
#include "support/temp_dir.h"

namespace test_support {

class ScopedRegistryRoot {
 public:
  ScopedRegistryRoot() {
    Common::Registry::SetRegistryDirectoriesForTesting(Wide(Machine()), Wide(User()));
  }
  ~ScopedRegistryRoot() { Common::Registry::SetRegistryDirectoriesForTesting(u"", u""); }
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
  static Common::String Wide(const std::string& text) {
    Common::String out;
    Utf8ToUtf16(out, text.c_str(), text.size());
    return out;
  }

  TempDir dir_;
};

}  // namespace test_support
