// A fake server of the HTTP tests, the fake cloud, the fake agent-core service and the
// benchmarks: one of the Python scripts in tests/support/fakes, started on the port its
// arguments name (any by default), the port read from its first output line, its JSON-lines
// log read back, and the process ended (by its own id) when the object goes. Servers a
// client might reach through a name or a fixed port are only ever started inside a private
// network namespace, so nothing but loopback is reachable. Throws std::runtime_error when
// the script does not start.
//
//   test_support::FakeServer server("https_server.py", {"--cert", c, "--key", k}, dir.path());
//   transport = factory.Create({"https://127.0.0.1", server.Port()}, {});
//   EXPECT_EQ(server.Count("event", "connect"), 1);
#pragma once

#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"

namespace test_support {

class FakeServer {
 public:
  // `sourceDir` holds tests/support/fakes; the log goes into `dir`.
  FakeServer(const std::string& script, std::vector<std::string> args, const std::string& dir,
             const std::string& sourceDir = MV_SOURCE_DIR)
      : log_(dir + "/" + script + "." + std::to_string(++Serial()) + ".jsonl") {
    args.insert(args.end(), {"--log", log_});
    std::string line =
        "exec /usr/bin/python3 " + ShellQuote(sourceDir + "/tests/support/fakes/" + script);
    for (const std::string& arg : args) line += " " + ShellQuote(arg);
    process_ = Common::CommandRunner::Current().Start(line, {});
    if (process_ == nullptr) throw std::runtime_error("cannot start " + line);
    port_ = ReadPort();
    if (port_ == 0) throw std::runtime_error(script + " printed no port");
  }
  ~FakeServer() {
    if (process_->Pid() > 0) kill(process_->Pid(), SIGTERM);
    process_->Wait();
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int Port() const { return port_; }

  // The log's records, in order.
  std::vector<Json::Value> Records() const {
    std::vector<Json::Value> records;
    std::ifstream lines(log_);
    std::string line;
    while (std::getline(lines, line)) {
      Json::Value record;
      std::istringstream one(line);
      std::string errors;
      if (Json::parseFromStream(Json::CharReaderBuilder(), one, &record, &errors)) {
        records.push_back(record);
      }
    }
    return records;
  }
  // The records whose `field` is `value`.
  std::vector<Json::Value> Where(const std::string& field, const std::string& value) const {
    std::vector<Json::Value> found;
    for (const Json::Value& record : Records()) {
      if (record[field].asString() == value) found.push_back(record);
    }
    return found;
  }
  int Count(const std::string& field, const std::string& value) const {
    return static_cast<int>(Where(field, value).size());
  }

 private:
  static int& Serial() {
    static int serial = 0;
    return serial;
  }

  int ReadPort() {
    std::string text;
    const int fd = process_->OutputFd();
    while (text.find('\n') == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return 0;
      char buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return 0;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return std::atoi(text.c_str());
  }

  std::string log_;
  std::unique_ptr<Common::RunningCommand> process_;
  int port_ = 0;
};

}  // namespace test_support
