// Test helpers of the registry: a temporary registry root (machine and user directory in a
// fresh temporary directory, so that no test touches /etc/Tolvane or a home directory),
// file helpers, and shorthands for writing and reading values.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/registry/reg_helpers.h"
#include "config/registry/reg_mount.h"
#include "core/text/utf.h"

namespace RegTest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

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
    char pattern[] = "/tmp/mv_registry_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "/tmp/mv_registry_test_failed";
    Common::Registry::SetRegistryDirectoriesForTesting(Wide(Machine()), Wide(User()));
  }
  ~ScopedRegistryRoot() {
    Common::Registry::SetRegistryDirectoriesForTesting(u"", u"");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedRegistryRoot(const ScopedRegistryRoot&) = delete;
  ScopedRegistryRoot& operator=(const ScopedRegistryRoot&) = delete;

  const std::string& Path() const { return path_; }
  std::string Machine() const { return path_ + "/etc"; }
  std::string User() const { return path_ + "/home"; }
  // The file of a key directly below HKLM\Software\Tolvane.
  std::string MachineFile(const std::string& key) const {
    return Machine() + "/" + key + ".config";
  }

 private:
  std::string path_;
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
