// The settings interface initialised over a private registry for one test, and
// uninitialised again when the object goes. Header only: the including test links
// mv_config.
//
//   test_support::ScopedSettings settings;
//   Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, key, u"QOVRAHttpPort", value);
#pragma once

#include <gtest/gtest.h>

#include "config/settings/settings.h"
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

}  // namespace test_support
