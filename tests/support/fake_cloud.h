// The fake cloud of the registration tests: the scripted HTTPS server of tests/support/fakes
// on 127.0.0.1:443 (the port the cloud clients force), with the test CA's certificate and
// answers by method and path from routes the test sets, and then changes, while it runs.
// Only ever started inside a private network namespace (RunTestInSandbox with `net`).
// Header only: it uses jsoncpp, which the including test links.
//
//   test_support::FakeCloud cloud(dir.path());
//   cloud.SetRoutes({test_support::FakeRoute("HEAD", "/api/1/users/self/machines", {{204}})});
//   ZoratApi api(ZoratConnection("https://127.0.0.1"), {u"a", u"b"}, cloud.CaFile(), {});
//   EXPECT_EQ(cloud.RequestsTo("HEAD", "/api/1/users/self/machines").size(), 1u);
#pragma once

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_routes.h"
#include "support/fake_server.h"
#include "support/test_certificates.h"

namespace test_support {

class FakeCloud {
 public:
  // Certificates and logs go into `dir`; no route answers before SetRoutes (404).
  explicit FakeCloud(const std::string& dir)
      : routesFile_(dir + "/cloud-routes.json"), certificates_(dir) {
    SetRoutes({});
    server_ = std::make_unique<FakeServer>(
        "https_server.py",
        std::vector<std::string>{"--cert", certificates_.serverFile, "--key",
                                 certificates_.serverKey, "--port", "443", "--routes", routesFile_},
        dir);
  }

  // Replaces every route (each starts from its first answer again); a request no route
  // takes gets 404 "no route".
  void SetRoutes(const std::vector<Json::Value>& routes) {
    Json::Value table(Json::objectValue);
    table["routes"] = Json::Value(Json::arrayValue);
    for (const Json::Value& route : routes) table["routes"].append(route);
    table["fallback"]["status"] = 404;
    table["fallback"]["body"] = "no route";
    WriteJsonAtomically(routesFile_, table);
  }

  const TestCertificates& Certificates() const { return certificates_; }
  const std::string& CaFile() const { return certificates_.caFile; }
  const FakeServer& Server() const { return *server_; }

  // The requests received, in order of arrival.
  std::vector<Json::Value> Requests() const { return server_->Where("event", "request"); }
  std::vector<Json::Value> RequestsTo(const std::string& method, const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : Requests()) {
      if (request["method"].asString() == method && request["rawPath"].asString() == path) {
        found.push_back(request);
      }
    }
    return found;
  }
  // A request's header, "<none>" when it has none.
  static std::string Header(const Json::Value& request, const std::string& name) {
    return FakeRequestHeader(request, name);
  }

 private:
  std::string routesFile_;
  TestCertificates certificates_;
  std::unique_ptr<FakeServer> server_;
};

}  // namespace test_support
