/*
 * Adapts OstrelClient::OskClient to the front interface the registration code uses, and holds the
 * process-wide factory that makes such fronts. Callers take the current factory and ask it for a
 * front; each call on that front goes straight to the client it owns. Installing another factory
 * affects later Make calls, while fronts already made keep their client.
 */
#include "registration/agentcore/agent_core_front.h"

#include "agentcore/front/osk_front.h"
#include "core/base/replaceable.h"
#include "core/base/run_value.h"

namespace Registration {
namespace {

// The registration's view of the agent-core front.
class OskFront final : public AgentCoreFront {
 public:
  OskFront(const std::string& unitName, const Common::Retry& retry)
      : client_(unitName.c_str(), retry) {}

  std::string GetId() const override { return client_.GetId(); }
  bool IsRegistered() const override { return client_.IsRegistered(); }
  Http::TransportResult PerformRequest(const std::string& method,
                                       const Http::TransportRequest& request,
                                       const Common::Retry& retry,
                                       std::uint32_t timeoutMs) const override {
    // The retry policy given here goes with this one request; the one passed to the constructor
    // went to the client when it was made.
    return client_.PerformRequest(method, request, retry, timeoutMs);
  }

 private:
  OstrelClient::OskClient client_;
};

// Fronts over the local agent-core service.
class OskFrontFactory final : public AgentCoreFrontFactory {
 public:
  std::unique_ptr<AgentCoreFront> Make(const std::string& unitName,
                                       const Common::Retry& retry) override {
    return std::make_unique<OskFront>(unitName, retry);
  }
};

// Defined ahead of g_factory, which is constructed with it: objects in one source file are
// initialized in order of definition.
OskFrontFactory g_builtIn;
Common::Replaceable<AgentCoreFrontFactory> g_factory(g_builtIn);
const Common::RunValue kFactory([] { g_factory.Install(nullptr); });

}  // namespace

AgentCoreFrontFactory& AgentCoreFrontFactory::Current() { return g_factory.Current(); }

AgentCoreFrontFactory* AgentCoreFrontFactory::Install(AgentCoreFrontFactory* factory) {
  return g_factory.Install(factory);
}

}  // namespace Registration
