// The fake cloud of the registration tests: the scripted HTTPS server of tests/support/fakes
// on 127.0.0.1:443 (the port the cloud clients force), with the test CA's certificate and
// answers by method and path from routes the test sets, and then changes, while it runs.
// Only ever started inside a private network namespace (RunTestInSandbox with `net`).
// Header only: it uses jsoncpp, which the including test links. A program that is to trust
// it through its own CA bundle gets an archive whose bundle is the test CA.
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

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "support/fake_routes.h"
#include "support/fake_server.h"
#include "support/test_certificates.h"

namespace test_support {

class FakeCloud {
 public:
  // Certificates and logs go into `dir`, or the certificates are those made earlier in
  // `certificateDir`; no route answers before SetRoutes (404).
  explicit FakeCloud(const std::string& dir, const std::string& certificateDir = "")
      : routesFile_(dir + "/cloud-routes.json"),
        certificates_(certificateDir.empty() ? dir : certificateDir, certificateDir.empty()) {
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

// Where a sandbox keeps the fake cloud's certificates that PrepareCloudTrust made.
inline constexpr const char* kCloudCertificates = "/mvtest/cloud-certificates";

// Writes `dat` (mode 0644): the resource archive `archive` with its "cert_bundle.pem"
// replaced by `caFile`, so that a program whose archive it replaces trusts the fake cloud
// through its own CA bundle. Throws std::runtime_error when it cannot.
inline void WriteArchiveTrustingCa(const std::string& archive, const std::string& caFile,
                                   const std::string& dat) {
  static constexpr const char* kRewrite =
      "import sys, zipfile\n"
      "src, dst, ca = sys.argv[1:]\n"
      "with zipfile.ZipFile(src) as z, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as out:\n"
      "    for info in z.infolist():\n"
      "        if info.filename.lower() != 'cert_bundle.pem':\n"
      "            out.writestr(info, z.read(info))\n"
      "    out.write(ca, 'cert_bundle.pem')\n";
  const std::string line = "/usr/bin/python3 -c " + ShellQuote(kRewrite) + " " +
                           ShellQuote(archive) + " " + ShellQuote(dat + ".new") + " " +
                           ShellQuote(caFile) + " && chmod 0644 " + ShellQuote(dat + ".new") +
                           " && mv " + ShellQuote(dat + ".new") + " " + ShellQuote(dat) + " 2>&1";
  std::string out;
  if (Common::CommandRunner::Current().Run(line, {}, &out) != 0) {
    throw std::runtime_error("cannot write " + dat + ": " + out);
  }
}

// Before a sandbox starts `program` (absolute, inside): the fake cloud's certificates in
// `upper` + kCloudCertificates and, beside the program, the ".dat" that replaces its
// archive with `archive` trusting their CA. Programs open their archive before main, so
// this cannot wait until they run.
inline void PrepareCloudTrust(const std::string& upper, const std::string& program,
                              const std::string& archive) {
  const std::string certificates = upper + kCloudCertificates;
  Common::CommandRunner::Current().Run("mkdir -p " + ShellQuote(certificates), {}, nullptr);
  const TestCertificates made(certificates);
  const std::string dat = upper + program + ".dat";
  Common::CommandRunner::Current().Run("mkdir -p " + ShellQuote(dat.substr(0, dat.rfind('/'))), {},
                                       nullptr);
  WriteArchiveTrustingCa(archive, made.caFile, dat);
}

}  // namespace test_support
