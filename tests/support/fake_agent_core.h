// A fake of the local agent-core service as the registration code reaches it: installed as
// the agent-core front factory while it lives, its fronts answer the identifier and the
// registration state it holds, and requests by method and path from answers given in turn
// (the last repeating) or from a function of the request; it records every front and
// request. Header only: the including test links mv_registration.
//
//   test_support::FakeAgentCore core;
//   core.Answer("GET", "/api/qovra/tenant_settings/enhanced_security", {{200,
//   R"({"enabled":1})"}});
//   EXPECT_TRUE(EnhancedSecurity::CreateEnhancedSecurityApi()->IsEnhancedSecurityEnabled());
//   EXPECT_EQ(core.requests.size(), 1u);
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "registration/agentcore/agent_core_front.h"

namespace test_support {

struct FakeAgentRequest {
  std::string unit;  // of the front that sent it
  std::string method;
  std::string path;
  std::string body;
  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> query;
  Common::Retry retry;
  std::uint32_t timeoutMs = 0;
};

struct FakeAgentAnswer {
  std::int64_t status = 200;
  std::string body;
};

class FakeAgentCore final : public Registration::AgentCoreFrontFactory {
 public:
  using Responder = std::function<FakeAgentAnswer(const FakeAgentRequest&)>;

  FakeAgentCore() : previous_(Install(this)) {}
  ~FakeAgentCore() override { Install(previous_); }
  FakeAgentCore(const FakeAgentCore&) = delete;
  FakeAgentCore& operator=(const FakeAgentCore&) = delete;

  // What the service holds.
  bool registered = true;
  std::string id = "5e7a1c20-0000-4000-8000-00000000a9e1";
  // Thrown by Make, IsRegistered, GetId or PerformRequest when set.
  std::optional<Common::Error> connectFails;
  std::optional<Common::Error> queryFails;
  std::optional<Common::Error> requestFails;

  void Answer(const std::string& method, const std::string& path,
              std::vector<FakeAgentAnswer> answers) {
    routes_[{method, path}] = Route{std::move(answers), {}, 0};
  }
  void Respond(const std::string& method, const std::string& path, Responder responder) {
    routes_[{method, path}] = Route{{}, std::move(responder), 0};
  }

  // What happened: the unit and policy of each front made, the requests, the queries of
  // the registration state and of the identifier, and the fronts destroyed.
  std::vector<std::pair<std::string, Common::Retry>> fronts;
  std::vector<FakeAgentRequest> requests;
  int registrationQueries = 0;
  int idQueries = 0;
  int frontsDestroyed = 0;

  std::unique_ptr<Registration::AgentCoreFront> Make(const std::string& unitName,
                                                     const Common::Retry& retry) override {
    if (connectFails) throw *connectFails;
    fronts.emplace_back(unitName, retry);
    return std::make_unique<Front>(*this, unitName);
  }

 private:
  struct Route {
    std::vector<FakeAgentAnswer> answers;
    Responder responder;
    std::size_t given = 0;
  };

  class Front final : public Registration::AgentCoreFront {
   public:
    Front(FakeAgentCore& core, std::string unit) : core_(core), unit_(std::move(unit)) {}
    ~Front() override { ++core_.frontsDestroyed; }
    std::string GetId() const override {
      ++core_.idQueries;
      if (core_.queryFails) throw *core_.queryFails;
      return core_.id;
    }
    bool IsRegistered() const override {
      ++core_.registrationQueries;
      if (core_.queryFails) throw *core_.queryFails;
      return core_.registered;
    }
    Http::TransportResult PerformRequest(const std::string& method,
                                         const Http::TransportRequest& request,
                                         const Common::Retry& retry,
                                         std::uint32_t timeoutMs) const override {
      FakeAgentRequest seen{unit_,           method,        request.path, {},
                            request.headers, request.query, retry,        timeoutMs};
      seen.body.assign(request.body.begin(), request.body.end());
      core_.requests.push_back(seen);
      if (core_.requestFails) throw *core_.requestFails;
      const FakeAgentAnswer answer = core_.AnswerFor(seen);
      Http::TransportResult result;
      result.status = answer.status;
      result.body.assign(answer.body.begin(), answer.body.end());
      return result;
    }

   private:
    FakeAgentCore& core_;
    std::string unit_;
  };

  FakeAgentAnswer AnswerFor(const FakeAgentRequest& request) {
    const auto found = routes_.find({request.method, request.path});
    if (found == routes_.end()) return {404, "no route"};
    Route& route = found->second;
    if (route.responder) return route.responder(request);
    if (route.answers.empty()) return {};
    const std::size_t index = std::min(route.given++, route.answers.size() - 1);
    return route.answers[index];
  }

  std::map<std::pair<std::string, std::string>, Route> routes_;
  Registration::AgentCoreFrontFactory* previous_;
};

}  // namespace test_support
