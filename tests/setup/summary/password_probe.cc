// A program for the password dialog's screen test: opens the text screen and runs the
// enhanced-security step against a fake agent core whose service has enhanced security on
// and accepts only the password "Correct-Horse-15x", then writes "result <0|1> set
// <password or ->" into the file named by its argument, or "stopped <signal>" when a stop
// signal ended the step; its process id is in that file's name with ".pid" added from the
// start. It catches the stop signals and loads the machine's newt the way the setup
// program does.
//
//   password_probe /tmp/outcome
#include <json/json.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "core/linux/stop_signals.h"
#include "run/loader/library_loader.h"
#include "setup/screen/screen_operator.h"
#include "setup/screen/text_screen.h"
#include "setup/summary/password_dialog.h"
#include "support/fake_agent_core.h"

namespace {

std::string g_set = "-";

void WriteText(const std::string& path, const std::string& text) {
  if (std::FILE* out = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }
}

// The password of a request body.
std::string PasswordOf(const test_support::FakeAgentRequest& request) {
  Json::Value body;
  Json::Reader().parse(request.body, body);
  return body["password"].asString();
}

void ScriptService(test_support::FakeAgentCore& core) {
  core.Answer("GET", "/api/qovra/tenant_settings/enhanced_security", {{200, R"({"enabled": 1})"}});
  core.Respond("POST", "/api/qovra/local_encryption/validate_password",
               [](const test_support::FakeAgentRequest& request) {
                 const bool valid = PasswordOf(request) == "Correct-Horse-15x";
                 return test_support::FakeAgentAnswer{
                     200, std::string(R"({"complexity": "strong", "weaknesses": [], )") +
                              R"("is_password_valid": )" + (valid ? "true}" : "false}")};
               });
  core.Respond("POST", "/api/qovra/local_encryption",
               [](const test_support::FakeAgentRequest& request) {
                 g_set = PasswordOf(request);
                 return test_support::FakeAgentAnswer{204, ""};
               });
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  if (argc != 2) return 2;
  if (!TryLoadLibraryList(kMachineNewtNames)) return 3;
  Common::CatchStopSignals();
  WriteText(std::string(argv[1]) + ".pid", std::to_string(getpid()));
  test_support::FakeAgentCore core;
  ScriptService(core);
  // As the program does: the screen's operator in place, then the screen.
  Setup::ScreenOperator screen;
  Setup::UseOperator(&screen);
  OpenTextScreen();
  std::string outcome;
  try {
    const bool result = AskEnhancedSecurityPassword();
    outcome = "result " + std::to_string(result ? 1 : 0) + " set " + g_set + "\n";
  } catch (const Common::RunStopped& stop) {
    outcome = "stopped " + std::to_string(stop.Signal()) + "\n";
  }
  CloseTextScreen();
  WriteText(argv[1], outcome);
  return 0;
}
