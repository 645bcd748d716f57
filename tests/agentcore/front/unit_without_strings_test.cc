// Unit control in a program whose resources lack the named strings of the executable's
// registry place (this test binary carries no resource archive): nothing is read from the
// registry, even where it holds a path, and a start names the unit.
#include <gtest/gtest.h>

#include <string>

#include "agentcore/front/unit_control.h"
#include "config/registry/reg_helpers.h"
#include "support/assert_recorder.h"
#include "support/scoped_env.h"
#include "support/scoped_registry.h"

namespace {

TEST(UnitControlWithoutNamedStrings, NoRegistryReadAndCodeMinusOne) {
  test_support::ScopedRegistryRoot registry;
  test_support::ScopedEnv serverless("OST_SERVERLESS", std::nullopt);
  test_support::AssertRecorder absentNames;
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Tolvane\\Ostrel",
                                          u"executable",
                                          Common::RegValueData(Common::String(u"/bin/true"))));
  EXPECT_TRUE(OstrelClient::GetPathToOstrelExecutable().empty());
  const Common::Error error = OstrelClient::StartUnit("installer");
  ASSERT_TRUE(error);
  EXPECT_EQ(error.FindNumber("code"), -1);
  EXPECT_EQ(error.Message(), Common::String(u"Unable to start unit installer"));
}

}  // namespace
