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

#include <memory>
#include <string>
#include <vector>

#include "support/fake_routes.h"
#include "support/fake_server.h"

namespace test_support {

class FakeOstrelService {
 public:
  // The socket goes below `home`; the script and the log into `home` too.
  explicit FakeOstrelService(const std::string& home)
      : scriptFile_(home + "/ostrel-script.json"), script_(Json::objectValue) {
    script_["routes"] = Json::Value(Json::arrayValue);
    WriteJsonAtomically(scriptFile_, script_);
    server_ = std::make_unique<FakeServer>(
        "ostrel_service.py", std::vector<std::string>{"--home", home, "--script", scriptFile_},
        home);
  }

  // Replaces every route (each starts from its first answer again).
  void SetRoutes(const std::vector<Json::Value>& routes) {
    script_["routes"] = Json::Value(Json::arrayValue);
    for (const Json::Value& route : routes) script_["routes"].append(route);
    WriteJsonAtomically(scriptFile_, script_);
  }
  // One of the service's settings: "client_id", "client_secret", "expires_in", "id",
  // "check_tokens".
  void Set(const std::string& name, const Json::Value& value) {
    script_[name] = value;
    WriteJsonAtomically(scriptFile_, script_);
  }

  // The port it listens on now (a new one after a restart).
  int Port() const {
    const std::vector<Json::Value> restarts = server_->Where("event", "restarted");
    return restarts.empty() ? server_->Port() : restarts.back()["port"].asInt();
  }
  std::string Location() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  // The requests received, in order of arrival; those of a method and path (with query).
  std::vector<Json::Value> Requests() const { return server_->Where("event", "request"); }
  std::vector<Json::Value> RequestsTo(const std::string& method, const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : Requests()) {
      if (request["method"].asString() == method && request["path"].asString() == path) {
        found.push_back(request);
      }
    }
    return found;
  }
  // "METHOD path via" of each request, in order: the conversation at a glance.
  std::vector<std::string> Conversation() const {
    std::vector<std::string> lines;
    for (const Json::Value& request : Requests()) {
      lines.push_back(request["method"].asString() + " " + request["path"].asString() + " " +
                      request["via"].asString());
    }
    return lines;
  }
  const FakeServer& Server() const { return *server_; }

 private:
  std::string scriptFile_;
  Json::Value script_;
  std::unique_ptr<FakeServer> server_;
};

}  // namespace test_support
