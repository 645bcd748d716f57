#include "registration/agentcore/agent_core_front.h"

#include "core/base/replaceable.h"
#include "core/base/run_value.h"
#include "core/error/error.h"

namespace Registration {
namespace {

constexpr const char* kSource = "enterprise/common/ostrel_client/ostrel_client";

// No agent-core client is bound yet: no front can be made.
class UnboundFactory final : public AgentCoreFrontFactory {
 public:
  std::unique_ptr<AgentCoreFront> Make(const std::string&, const Common::Retry&) override {
    throw Common::Error(kAgentCoreUnavailable,
                        "The agent-core client is not available: the local agent-core service "
                        "cannot be reached by this program.",
                        MV_SITE("OskClient"));
  }
};

UnboundFactory g_unbound;
Common::Replaceable<AgentCoreFrontFactory> g_factory(g_unbound);
const Common::RunValue kFactory([] { g_factory.Install(nullptr); });

}  // namespace

AgentCoreFrontFactory& AgentCoreFrontFactory::Current() { return g_factory.Current(); }

AgentCoreFrontFactory* AgentCoreFrontFactory::Install(AgentCoreFrontFactory* factory) {
  return g_factory.Install(factory);
}

}  // namespace Registration
