// The seam through which the registration code talks to the local agent-core service: a
// factory makes a connected front for a unit name and a retry policy, and the front
// answers the agent identifier, the registration state and arbitrary requests carried by
// the service. The built-in factory makes OstrelClient::OskClient fronts over the local
// agent-core service; tests install a fake agent core scripted per request path.
//
//   std::unique_ptr<Registration::AgentCoreFront> front =
//       Registration::AgentCoreFrontFactory::Current().Make("installer", {true, 5, 2, {}, {}});
//   if (front->IsRegistered()) result = front->PerformRequest("GET", request, policy, 0);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/time/retry.h"
#include "http/transport/transport.h"

namespace Registration {

class AgentCoreFront {
 public:
  AgentCoreFront() = default;
  AgentCoreFront(const AgentCoreFront&) = delete;
  AgentCoreFront& operator=(const AgentCoreFront&) = delete;
  // Cancels the front's pending requests and disconnects; errors are only logged.
  virtual ~AgentCoreFront() = default;

  // Each throws Common::Error when the agent core cannot answer.
  virtual std::string GetId() const = 0;
  virtual bool IsRegistered() const = 0;
  // Sends the request through the agent-core service and returns its answer whatever the
  // status; `retry` applies to this request, `timeoutMs` 0 is the front's default.
  virtual Http::TransportResult PerformRequest(const std::string& method,
                                               const Http::TransportRequest& request,
                                               const Common::Retry& retry,
                                               std::uint32_t timeoutMs) const = 0;
};

class AgentCoreFrontFactory {
 public:
  virtual ~AgentCoreFrontFactory() = default;
  // A front connected under `unitName` that keeps `retry` for its requests; throws
  // Common::Error when it cannot connect (0x40015 "Network disconnected." without a
  // service).
  virtual std::unique_ptr<AgentCoreFront> Make(const std::string& unitName,
                                               const Common::Retry& retry) = 0;

  // The factory of the process.
  static AgentCoreFrontFactory& Current();
  // Makes `factory` current (null: the built-in one again); returns the previous one.
  static AgentCoreFrontFactory* Install(AgentCoreFrontFactory* factory);
};

}  // namespace Registration
