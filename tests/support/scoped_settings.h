// The settings interface initialised over a private registry for one test, and
// uninitialised again when the object goes; and a setting given for one test by a back end
// asked before the registry, for paths no registry key can hold. Header only: the
// including test links mv_config (and its test hooks).
//
//   test_support::ScopedSettings settings;
//   Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, key, u"QOVRAHttpPort", value);
//   test_support::ScopedSettingValue timeout("ostrel/http_timeout_in_seconds", u"2");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "config/settings/settings.h"
#include "config/settings/settings_testing.h"
#include "support/scoped_registry.h"

namespace test_support {

class ScopedSettings {
 public:
  ScopedSettings() {
    Common::Error error;
    EXPECT_EQ(Settings::Initialize(error), 0u);
  }
  ~ScopedSettings() { Settings::Uninitialize(); }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

  const ScopedRegistryRoot& Root() const { return root_; }

 private:
  ScopedRegistryRoot root_;
};

// While it lives, the initialised settings read `value` at `path` (with '/' separators).
class ScopedSettingValue {
 public:
  ScopedSettingValue(std::string path, Common::String value)
      : accessor_(std::make_shared<OneValue>(std::move(path), std::move(value))) {
    EXPECT_TRUE(Settings::AddAccessorForTesting(accessor_)) << "settings not initialised";
  }
  ~ScopedSettingValue() { Settings::RemoveAccessorForTesting(accessor_.get()); }
  ScopedSettingValue(const ScopedSettingValue&) = delete;
  ScopedSettingValue& operator=(const ScopedSettingValue&) = delete;

 private:
  class OneValue final : public Settings::ConstAccessor {
   public:
    OneValue(std::string path, Common::String value)
        : path_(std::move(path)), value_(std::move(value)) {}
    Common::Error Get(const std::string& path, Common::String& value) override {
      if (path != path_) return Common::Error(0xBE0082, MV_ERROR_SITE("OneValue::Get"));
      value = value_;
      return {};
    }

   private:
    std::string path_;
    Common::String value_;
  };

  std::shared_ptr<OneValue> accessor_;
};

}  // namespace test_support
