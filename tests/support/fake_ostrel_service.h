// The fake agent-core service of the agent-core client's tests (fakes/ostrel_service.py):
// started on the service socket below an agent-core home and on 127.0.0.1 at a port of its
// own, announcing "http://127.0.0.1:<port>" as its location. It hands out client
// credentials, issues tokens and checks them, and answers the routes and settings a test
// sets (and then changes) before its own answers. Started anywhere: it listens on loopback
// and a socket only. Header only: it uses jsoncpp, which the including test links.
//
//   test_support::AgentHome home;
//   test_support::FakeOstrelService service(home.path());
//   service.Set("expires_in", 29);
//   service.SetRoutes({test_support::FakeRoute("GET", "/api/agent/v1/id", {{503}, {200, "{}"}})});
//   EXPECT_EQ(service.RequestsTo("POST", "/idp/token").size(), 1u);
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "support/scripted_fake.h"

namespace test_support {

class FakeOstrelService : public ScriptedFake {
 public:
  // The socket goes below `home`; the script and the log into `home` too. Its settings:
  // "client_id", "client_secret", "expires_in", "id", "keys" (the key set of "/idp/keys"),
  // "check_tokens".
  explicit FakeOstrelService(const std::string& home)
      : ScriptedFake("ostrel_service.py", {"--home", home}, home) {}

  // The port it listens on now (a new one after a restart).
  int Port() const {
    const std::vector<Json::Value> restarts = Server().Where("event", "restarted");
    return restarts.empty() ? Server().Port() : restarts.back()["port"].asInt();
  }
  std::string Location() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  // "METHOD path via" of each request, in order: the conversation at a glance.
  std::vector<std::string> Conversation() const {
    std::vector<std::string> lines;
    for (const Json::Value& request : Requests()) {
      lines.push_back(request["method"].asString() + " " + request["path"].asString() + " " +
                      request["via"].asString());
    }
    return lines;
  }
};

}  // namespace test_support
