// The seam to the agent core: until the agent-core client binds it no front can be made,
// and the error says so; an installed factory takes over and gives way again.
#include "registration/agentcore/agent_core_front.h"

#include <gtest/gtest.h>

#include "support/fake_agent_core.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

TEST(AgentCoreFront, TheUnboundFactoryRefusesClearly) {
  const Common::Error error = test_support::Thrown([] {
    Registration::AgentCoreFrontFactory::Current().Make("installer", {true, 5, 2, {}, {}});
  });
  EXPECT_EQ(error.Code(), Registration::kAgentCoreUnavailable);
  const std::string text = test_support::Utf8(error.Message());
  EXPECT_NE(text.find("agent-core client is not available"), std::string::npos) << text;
}

TEST(AgentCoreFront, AnInstalledFactoryTakesOverAndGivesWay) {
  Registration::AgentCoreFrontFactory* unbound = &Registration::AgentCoreFrontFactory::Current();
  {
    test_support::FakeAgentCore core;
    EXPECT_EQ(&Registration::AgentCoreFrontFactory::Current(), &core);
    const auto front = Registration::AgentCoreFrontFactory::Current().Make("enlister_tool", {});
    EXPECT_EQ(front->GetId(), core.id);
  }
  EXPECT_EQ(&Registration::AgentCoreFrontFactory::Current(), unbound);
}

}  // namespace
