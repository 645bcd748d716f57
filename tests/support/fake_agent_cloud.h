// The fake cloud of the direct agent-core client's tests (fakes/cloud_service.py): the
// cloud's identity provider and agent manager in one plain-HTTP server on 127.0.0.1 at a
// port of its own. It looks accounts up, grants tokens for the user and password it is
// given and for the client it registers, registers, confirms and deletes agents, answers
// HEAD ".ping" and "idp/authorize", and takes the routes and settings a test sets (and then
// changes) before its own answers. Started anywhere: it listens on loopback only. Header
// only: it uses jsoncpp, which the including test links.
//
//   test_support::FakeAgentCloud cloud(dir.path());
//   cloud.Set("password", "secret");
//   client.RegisterUserCredentials("admin", "secret", "", options);   // server: cloud.Location()
//   EXPECT_THAT(cloud.Conversation(), ElementsAre("GET /api/1/accounts?login=admin", ...));
#pragma once

#include <string>
#include <vector>

#include "support/scripted_fake.h"

namespace test_support {

class FakeAgentCloud : public ScriptedFake {
 public:
  // The script and the log go into `dir`.
  explicit FakeAgentCloud(const std::string& dir) : ScriptedFake("cloud_service.py", {}, dir) {}

  int Port() const { return Server().Port(); }
  std::string Location() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  // "METHOD path" of each request, in order.
  std::vector<std::string> Conversation() const {
    std::vector<std::string> lines;
    for (const Json::Value& request : Requests()) {
      lines.push_back(request["method"].asString() + " " + request["path"].asString());
    }
    return lines;
  }
};

}  // namespace test_support
