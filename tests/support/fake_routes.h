// The routes of the scripted fake servers of tests/support/fakes (https_server.py and the
// fake agent-core service, ostrel_service.py): a method and a path (or a path prefix), the
// form fields a body must carry, and the answers given in turn, the last one repeating.
// Header only: it uses jsoncpp, which the including test links.
//
//   Json::Value route = test_support::FakeRoute("GET", "/api/agent/v1/id", {{503}, {200, "{}"}});
//   EXPECT_EQ(test_support::FakeRequestHeader(request, "X-Unit-Name"), "installer");
#pragma once

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct FakeAnswer {
  FakeAnswer(int status = 200, std::string body = "", int delayMs = 0)
      : status(status), body(std::move(body)), delayMs(delayMs) {}

  int status;
  std::string body;
  int delayMs;  // before the answer goes out
  std::vector<std::pair<std::string, std::string>> headers;
  // What the fake agent-core service does instead of (or before) answering: "stall",
  // "close", "http09", "endless", "revoke_tokens", "remove_socket", "restart"
  // (ostrel_service.py); the fake cloud of the direct client knows "endless" too.
  std::string action;
  int restartAfterMs = 0;
};

// A 200 answer with the body and the exact JSON content type.
inline FakeAnswer JsonAnswer(const std::string& body) {
  FakeAnswer answer(200, body);
  answer.headers = {{"Content-Type", "application/json"}};
  return answer;
}

// A route: `method` and `path` (a path prefix with `prefix`), and the form fields a body
// must carry; its answers are given in turn, the last one repeating.
inline Json::Value FakeRoute(const std::string& method, const std::string& path,
                             const std::vector<FakeAnswer>& answers,
                             const std::map<std::string, std::string>& form = {},
                             bool prefix = false) {
  Json::Value route(Json::objectValue);
  route["method"] = method;
  route["path"] = path;
  route["prefix"] = prefix;
  route["form"] = Json::Value(Json::objectValue);
  for (const auto& [name, value] : form) route["form"][name] = value;
  route["answers"] = Json::Value(Json::arrayValue);
  for (const FakeAnswer& answer : answers) {
    Json::Value one(Json::objectValue);
    one["status"] = answer.status;
    one["body"] = answer.body;
    one["delay"] = answer.delayMs;
    if (!answer.action.empty()) one["action"] = answer.action;
    if (answer.restartAfterMs != 0) one["restart_after"] = answer.restartAfterMs;
    one["headers"] = Json::Value(Json::arrayValue);
    for (const auto& [name, value] : answer.headers) {
      Json::Value header(Json::arrayValue);
      header.append(name);
      header.append(value);
      one["headers"].append(header);
    }
    route["answers"].append(one);
  }
  return route;
}

// Writes the value compactly into `path` through a temporary file and a rename, so that a
// fake reading it while it changes sees the old text or the new one.
inline void WriteJsonAtomically(const std::string& path, const Json::Value& value) {
  const std::string temporary = path + ".new";
  std::ofstream(temporary) << Json::FastWriter().write(value);
  std::rename(temporary.c_str(), path.c_str());
}

// A logged request's header, "<none>" when it has none.
inline std::string FakeRequestHeader(const Json::Value& request, const std::string& name) {
  for (const Json::Value& pair : request["headers"]) {
    if (pair[0].asString() == name) return pair[1].asString();
  }
  return "<none>";
}

}  // namespace test_support
