// What the scripted fakes of test support share (the fake agent-core service and the fake
// cloud of the direct client): one of the Python fakes started with a script file that the
// test rewrites while it runs, holding routes tried before the fake's own answers and the
// fake's settings, and the requests it logged. Header only: it uses jsoncpp, which the
// including test links.
//
//   test_support::ScriptedFake fake("cloud_service.py", {}, dir.path());
//   fake.Set("password", "pw");
//   fake.SetRoutes({test_support::FakeRoute("GET", "/x", {{503}, {200, "{}"}})});
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_routes.h"
#include "support/fake_server.h"

namespace test_support {

class ScriptedFake {
 public:
  // The script ("<dir>/<script>.script.json", passed as --script) and the log go into `dir`.
  ScriptedFake(const std::string& script, std::vector<std::string> args, const std::string& dir)
      : scriptFile_(dir + "/" + script + ".script.json"), script_(Json::objectValue) {
    script_["routes"] = Json::Value(Json::arrayValue);
    WriteJsonAtomically(scriptFile_, script_);
    args.insert(args.end(), {"--script", scriptFile_});
    server_ = std::make_unique<FakeServer>(script, std::move(args), dir);
  }

  // Replaces every route (each starts from its first answer again).
  void SetRoutes(const std::vector<Json::Value>& routes) {
    script_["routes"] = Json::Value(Json::arrayValue);
    for (const Json::Value& route : routes) script_["routes"].append(route);
    WriteJsonAtomically(scriptFile_, script_);
  }
  // One of the fake's settings, as its script names them.
  void Set(const std::string& name, const Json::Value& value) {
    script_[name] = value;
    WriteJsonAtomically(scriptFile_, script_);
  }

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
  const FakeServer& Server() const { return *server_; }

 private:
  std::string scriptFile_;
  Json::Value script_;
  std::unique_ptr<FakeServer> server_;
};

}  // namespace test_support
