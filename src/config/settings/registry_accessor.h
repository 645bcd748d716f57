// The back ends of the settings layer: ConstAccessor (read) and Accessor (read-write),
// and RegistryAccessor, which maps a setting path "a/b/c/name" onto the value "name" of
// the key a\b\c under HKEY_LOCAL_MACHINE.
//
//   Settings::RegistryAccessor registry;
//   Common::String port;
//   Common::Error e = registry.Get("Software/Tolvane/KeepAndMend/Settings/QOVRAHttpPort", port);
#pragma once

#include <string>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Settings {

inline constexpr std::uint32_t kBadTagPath = 0x278000E;
inline constexpr std::uint32_t kNotInitialized = 0x2780010;

class ConstAccessor {
 public:
  ConstAccessor() = default;
  ConstAccessor(const ConstAccessor&) = delete;
  ConstAccessor& operator=(const ConstAccessor&) = delete;
  virtual ~ConstAccessor() = default;

  // Kept for back ends that need a hook; nothing calls it.
  virtual void Reserved() {}
  // `path` is already normalised ('/' separators); `value` changes only on success.
  virtual Common::Error Get(const std::string& path, Common::String& value) = 0;
};

class Accessor : public ConstAccessor {
 public:
  virtual Common::Error Set(const std::string& path, const Common::String& value) = 0;
};

class RegistryAccessor final : public Accessor {
 public:
  void Reserved() override {}
  Common::Error Get(const std::string& path, Common::String& value) override;
  Common::Error Set(const std::string& path, const Common::String& value) override;
};

}  // namespace Settings

// Splits a setting path at '/': every piece but the last names a key level, the last the
// value. Pieces are joined as they are, so "/a/b" gives the key "\a". No '/', an empty key
// or an empty value name: 0x278000E "Tagpath '{0}' is wrong."; the outs change only on
// success.
Common::Error ParseRegistryFormat(const std::string& path, std::string& key,
                                  std::string& valueName);

// Replaces every '\' by '/'; nothing else changes.
void NormalizeSettingsPath(std::string& path);
