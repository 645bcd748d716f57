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
#include "support/scoped_registry.h"
#include "support/temp_dir.h"
#include "support/utf8_text.h"

namespace RegTest {

inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

using test_support::Utf8;

// Points every registry tree made while it lives at <tmp>/etc (machine) and <tmp>/home
// (current user).
using ScopedRegistryRoot = test_support::ScopedRegistryRoot;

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
