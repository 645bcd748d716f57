// A program for the registration screen tests, run inside the sandbox with a private
// network under tmux: it starts the fake cloud of the scenario on 127.0.0.1:443 (with the
// certificates the test made, whose CA its archive's bundle holds), installs the fake
// registration tool, opens the text screen as the setup program does and runs the
// strategy the options choose: Prepare, then the agent's RegisterNow. It writes what
// happened to /mvtest/outcome ("registered 0|1", "exit <code>" or "error <message>") and
// its trace log to /mvtest/probe.log.
//
//   registration_probe credentials-wrong
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "registration/net/cloud_net.h"
#include "registration/strategy/register_helper.h"
#include "run/errors/installer_error.h"
#include "run/loader/library_loader.h"
#include "run/log/trace_log.h"
#include "setup/screen/screen_operator.h"
#include "setup/screen/text_screen.h"
#include "support/fake_cloud.h"
#include "support/fake_enlister.h"
#include "support/temp_dir.h"

namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;

constexpr const char* kMachines = "/api/1/users/self/machines";
constexpr const char* kTitle =
    "Registering the agent on the management server. This may take several minutes.";

std::string DeviceReply(const std::string& code, const std::string& user, int expiresIn) {
  return CloudNet::DeviceReply(code, user, expiresIn, 1);
}

std::vector<Json::Value> DeviceRoutes(const std::vector<FakeAnswer>& device,
                                      const std::vector<FakeAnswer>& first,
                                      const std::vector<FakeAnswer>& second = {}) {
  std::vector<Json::Value> routes = {
      FakeRoute("GET", CloudNet::kMetadata, {{200, CloudNet::Metadata()}}),
      FakeRoute("POST", CloudNet::kDevice, device),
      FakeRoute("POST", CloudNet::kToken, first, {{"device_code", "first"}})};
  if (!second.empty()) {
    routes.push_back(FakeRoute("POST", CloudNet::kToken, second, {{"device_code", "second"}}));
  }
  return routes;
}

void Credentials(Registration::RegistrationOptions& options) {
  options.login = "probe-login";
  options.password = "probe-password";
  options.oauth2Allowed = false;
}

// The device flow needs nothing but the cloud address.
void DeviceFlow(Registration::RegistrationOptions&) {}

// The scenarios: the options to set and the fake cloud's routes.
struct Scenario {
  std::function<void(Registration::RegistrationOptions&)> options;
  std::vector<Json::Value> routes;
};

// A pending answer that comes only after `delayMs`.
FakeAnswer SlowPending(int delayMs) {
  FakeAnswer answer = CloudNet::Pending();
  answer.delayMs = delayMs;
  return answer;
}

std::map<std::string, Scenario> Scenarios() {
  const std::vector<FakeAnswer> pending(8, CloudNet::Pending());
  std::vector<FakeAnswer> approved = pending;
  approved.push_back(CloudNet::Token("probe-access-token"));
  return {
      {"credentials-wrong",
       {Credentials, {FakeRoute("HEAD", kMachines, {{401}, {401}, {401}, {204}})}}},
      {"credentials-503", {Credentials, {FakeRoute("HEAD", kMachines, {{503}, {204}})}}},
      {"device-approve",
       {DeviceFlow, DeviceRoutes({{200, DeviceReply("first", "WDJB-MJHT", 600)}}, approved)}},
      // The first code expires after two seconds, while its first poll waits three more
      // seconds for the server.
      {"device-expire",
       {DeviceFlow, DeviceRoutes({{200, DeviceReply("first", "OLD-CODE", 2)},
                                  {200, DeviceReply("second", "NEW-CODE", 600)}},
                                 {SlowPending(5000)}, {CloudNet::Pending()})}},
      {"device-wait",
       {DeviceFlow,
        DeviceRoutes({{200, DeviceReply("first", "WDJB-MJHT", 600)}}, {CloudNet::Pending()})}},
      {"device-400", {DeviceFlow, DeviceRoutes({{400, R"({"error": "invalid_client"})"}}, {})}},
  };
}

void WriteOutcome(const std::string& text) {
  if (std::FILE* out = std::fopen("/mvtest/outcome", "w")) {
    std::fprintf(out, "%s\n", text.c_str());
    std::fclose(out);
  }
}

std::string Run(const Registration::RegistrationOptions& options) {
  const std::shared_ptr<RegisterHelper> helper = CreateRegisterHelper(options);
  helper->Prepare();
  const bool registered = helper->RegisterNow({"qovra", "KeepAndMendAgent", kTitle, 0x800}, kTitle);
  return std::string("registered ") + (registered ? "1" : "0");
}

}  // namespace

// newt's form keeps the array of its watched descriptors when it is destroyed; a
// sanitized build of the probe does not count that against the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:newtFormWatchFd\n"; }

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  if (argc != 2) return 2;
  const std::map<std::string, Scenario> scenarios = Scenarios();
  const auto scenario = scenarios.find(argv[1]);
  if (scenario == scenarios.end()) return 2;
  if (!TryLoadLibraryList(kMachineNewtNames)) return 3;
  unsetenv("DISPLAY");
  TraceLog::SetFile(std::fopen("/mvtest/probe.log", "a"));
  test_support::TempDir dir;
  test_support::FakeCloud cloud(dir.path(), test_support::kCloudCertificates);
  cloud.SetRoutes(scenario->second.routes);
  test_support::InstallFakeEnlister("");
  Registration::RegistrationOptions options;
  options.zorat = "https://127.0.0.1";
  scenario->second.options(options);
  static Setup::ScreenOperator screen;
  Setup::UseOperator(&screen);
  OpenTextScreen();
  std::string outcome;
  try {
    outcome = Run(options);
  } catch (const ExitError& exit) {
    outcome = "exit " + std::to_string(exit.code);
  } catch (const Error& error) {
    outcome = std::string("error ") + (error.Descr() != nullptr ? error.Descr() : "");
  }
  CloseTextScreen();
  WriteOutcome(outcome);
  return 0;
}
