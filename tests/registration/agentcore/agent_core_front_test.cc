// The seam to the agent core: the built-in factory makes fronts over the local agent-core
// service, so the registration's clients reach the service itself; an installed factory
// takes over and gives way again.
#include "registration/agentcore/agent_core_front.h"

#include <gtest/gtest.h>

#include <string>

#include "registration/security/enhanced_security_api.h"
#include "support/agent_home.h"
#include "support/captured_log.h"
#include "support/fake_agent_core.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_settings.h"
#include "support/scoped_settings.h"
#include "support/secret_check.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using test_support::JsonAnswer;

// The front is exercised at two depths: through the built-in factory, once without a service and
// once against a fake one, and through a fake factory that replaces it. Settings and home
// directory are scoped objects, so they must be declared before the code that uses them and live
// until the end of the test. The current factory is shared by the whole process, and the fake core
// puts itself in place when it is made and gives way when it is destroyed.
TEST(AgentCoreFront, WithoutAServiceTheBuiltInFactoryReportsTheNetwork) {
  const test_support::ScopedOskSettings settings;
  const test_support::ScopedSettings registry;
  const test_support::AgentHome home;
  // The front tries for the caller's budget, here one second.
  const Common::Error error = test_support::Thrown([] {
    Registration::AgentCoreFrontFactory::Current().Make("installer", {true, 1, 1, {}, {}});
  });
  EXPECT_EQ(error.Code(), 0x40015u);
  EXPECT_EQ(test_support::Utf8(error.Message()), "Network disconnected.");
  // The outer error is worded for the user, while its reason still names the function where the
  // attempt failed.
  EXPECT_STREQ(error.Reason().Function(), "OskClient");
}

TEST(AgentCoreFront, TheEnhancedSecurityClientReachesTheServiceThroughTheRealFront) {
  const test_support::ScopedOskSettings settings;
  const test_support::ScopedSettings registry;
  const test_support::AgentHome home;
  const test_support::CapturedLog log;
  // The service is built on the path of the home, so the home must come first; as locals are
  // destroyed in reverse order, it also outlives the service.
  test_support::FakeOstrelService service(home.path());
  // The value is unmistakable, so the search through the captured log at the end would find it if
  // it had been logged.
  service.Set("client_secret", "SENTINEL-client-secret");
  service.Set("token_prefix", "SENTINEL-token-");
  service.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/registration",
                 {JsonAnswer(R"({"cloud":true,"server":"https://cloud.example","tenantId":"t"})")}),
       FakeRoute("GET", "/api/qovra/tenant_settings/enhanced_security",
                 {JsonAnswer(R"({"enabled":true})")})});
  EXPECT_TRUE(EnhancedSecurity::CreateEnhancedSecurityApi()->IsEnhancedSecurityEnabled());
  ASSERT_EQ(service.RequestsTo("GET", "/api/qovra/tenant_settings/enhanced_security").size(), 1u);
  // The name given when the front is made travels to the service as a header of the client's own
  // registration request. If no such request was made, at(0) throws and the test fails cleanly.
  EXPECT_EQ(test_support::FakeRequestHeader(service.RequestsTo("POST", "/idp/clients").at(0),
                                            "X-Unit-Name"),
            "installer");
  EXPECT_TRUE(test_support::HoldsNoSecret(log.Text(), {"SENTINEL-client-secret"}));
}

TEST(AgentCoreFront, AnInstalledFactoryTakesOverAndGivesWay) {
  // The address is kept to show that the same factory object comes back after the block, not just
  // one of the same kind.
  Registration::AgentCoreFrontFactory* builtIn = &Registration::AgentCoreFrontFactory::Current();
  {
    test_support::FakeAgentCore core;
    EXPECT_EQ(&Registration::AgentCoreFrontFactory::Current(), &core);
    const auto front = Registration::AgentCoreFrontFactory::Current().Make("enlister_tool", {});
    EXPECT_EQ(front->GetId(), core.id);
  }
  EXPECT_EQ(&Registration::AgentCoreFrontFactory::Current(), builtIn);
}

}  // namespace
