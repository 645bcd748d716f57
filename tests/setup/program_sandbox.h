// The setup program run by bash inside the overlay sandbox, one state directory a run, for
// the tests of the program as built. Every run starts from a trace log, a report and a
// registry of its own, whatever the host holds.
//
//   test_support::ProgramSandbox sandbox;
//   auto run = sandbox.Script("$P --components-list");   // $P: the program
#pragma once

#include <string>
#include <vector>

#include "files/linux/shell_quote.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace test_support {

class ProgramSandbox {
 public:
  // Runs the script with bash inside the sandbox, with the fake commands installed; `hidden`
  // paths of the host are not there.
  SandboxResult Script(const std::string& body, const std::vector<FakeCommand>& fakes = {},
                       const std::vector<std::string>& hidden = {}) {
    const std::string state = NextState();
    for (const FakeCommand& fake : fakes) InstallFake(state, fake);
    return RunInSandbox(state, Argv(body), Options(hidden));
  }
  // The same run as a shell command line, for a terminal of the test's; `state` receives
  // the state directory.
  std::string ScriptCommandLine(const std::string& body, std::string& state,
                                const std::vector<std::string>& hidden = {}) {
    state = NextState();
    std::string line;
    for (const std::string& arg : SandboxCommand(state, Argv(body), Options(hidden))) {
      line += (line.empty() ? "" : " ") + ShellQuote(arg);
    }
    return line;
  }

 private:
  std::string NextState() { return dir_.File(std::to_string(++runs_)); }
  static std::vector<std::string> Argv(const std::string& body) {
    return {"/bin/bash", "-c", std::string("set -u\nP=") + MV_SETUP_PROGRAM + "\n" + body};
  }
  static SandboxOptions Options(const std::vector<std::string>& hidden) {
    SandboxOptions options;
    options.hidden = SetupProgramStatePaths();
    options.hidden.insert(options.hidden.end(), hidden.begin(), hidden.end());
    return options;
  }

  TempDir dir_;
  int runs_ = 0;
};

}  // namespace test_support
