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

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_routes.h"
#include "support/fake_server.h"

namespace test_support {

class FakeAgentCloud {
 public:
  // The script and the log go into `dir`.
  explicit FakeAgentCloud(const std::string& dir)
      : scriptFile_(dir + "/cloud-script.json"), script_(Json::objectValue) {
    script_["routes"] = Json::Value(Json::arrayValue);
    WriteJsonAtomically(scriptFile_, script_);
    server_ = std::make_unique<FakeServer>("cloud_service.py",
                                           std::vector<std::string>{"--script", scriptFile_}, dir);
  }

  // Replaces every route (each starts from its first answer again).
  void SetRoutes(const std::vector<Json::Value>& routes) {
    script_["routes"] = Json::Value(Json::arrayValue);
    for (const Json::Value& route : routes) script_["routes"].append(route);
    WriteJsonAtomically(scriptFile_, script_);
  }
  // One of the cloud's settings (cloud_service.py names them).
  void Set(const std::string& name, const Json::Value& value) {
    script_[name] = value;
    WriteJsonAtomically(scriptFile_, script_);
  }

  int Port() const { return server_->Port(); }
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
  // "METHOD path" of each request, in order.
  std::vector<std::string> Conversation() const {
    std::vector<std::string> lines;
    for (const Json::Value& request : Requests()) {
      lines.push_back(request["method"].asString() + " " + request["path"].asString());
    }
    return lines;
  }

 private:
  std::string scriptFile_;
  Json::Value script_;
  std::unique_ptr<FakeServer> server_;
};

}  // namespace test_support
