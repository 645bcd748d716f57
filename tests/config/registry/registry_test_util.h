// Test helpers of the registry: a temporary registry root (machine and user directory in a
// fresh temporary directory, so that no test touches /etc/Tolvane or a home directory),
// file helpers, and shorthands for writing and reading values.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/registry/reg_helpers.h"
#include "config/registry/reg_mount.h"
#include "core/text/utf.h"
#include "support/temp_dir.h"

namespace RegTest {

inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

inline std::string Narrow(const Common::String& text) {
  std::string out;
  Utf16ToUtf8(out, text.c_str(), text.size());
  return out;
}

inline Common::String Wide(const std::string& text) {
  Common::String out;
  Utf8ToUtf16(out, text.c_str(), text.size());
  return out;
}

// Points every registry tree made while it lives at <tmp>/etc (machine) and <tmp>/home
// (current user).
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
  test_support::TempDir dir_;
};

inline const Common::String kGlobal = u"SOFTWARE\\Tolvane\\Global";

inline Common::Error WriteString(const Common::String& path, const Common::String& name,
                                 const Common::String& value) {
  return Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, path, name,
                                    Common::RegValueData(value));
}

inline Common::Error ReadString(const Common::String& path, const Common::String& name,
                                Common::String& value) {
  return Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, path, name, value);
}

}  // namespace RegTest
