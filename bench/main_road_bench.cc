// The main road against rpm by hand, one whole action per run so that an outside timer can
// compare them: the unattended installation from the package container against "rpm -U"
// of the same files in the same order into the same database, and the uninstall wrapper
// against "rpm -e" of the same packages; each in the overlay sandbox (run as root), with
// the fakes of the end-to-end tests. "record" also counts the rpm processes per package.
//
//   main_road_bench record DIR          # the rpm lines of one installation and removal
//   main_road_bench install             # A of the installation
//   main_road_bench rpm-install DIR     # B: the recorded "rpm -U" lines, bundle files
//   main_road_bench rpm-install-one DIR # the floor: their files in one "rpm -U"
//   main_road_bench prepare DIR N       # N installed machines of each kind for the removals
//   main_road_bench uninstall DIR       # A of the removal (takes one prepared machine)
//   main_road_bench rpm-erase DIR       # B: the recorded "rpm -e" lines
//   main_road_bench prepare-list DIR    # one installed machine for the start-up runs
//   main_road_bench list DIR            # A: --components-list, libraries from the archive
//   main_road_bench list-installed DIR  # B: the same from the installed uninstaller's files
//   main_road_bench install-agent-core  # the installation with a fake agent-core service
//   main_road_bench agent-core          # both installations timed here, and their ratio
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_sandbox.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::E2eMachine;
using test_support::SandboxResult;

constexpr const char* kInstall = "$P --auto --skip-registration --packages-bundle $C\n";
constexpr const char* kUninstall = "/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall --auto\n";
constexpr const char* kList = "$P --components-list --packages-bundle $C >/dev/null\n";
// The installed copy of the program, as the uninstall wrapper starts it (without -u).
constexpr const char* kListInstalled =
    "TOLVANE_UNINSTALLER=1 /usr/lib/Tolvane/KeepAndMend/uninstall/uninstall-bin "
    "--components-list --packages-bundle $C >/dev/null\n";
constexpr int kPackages = 5;

// The fake service's answer to the registration question: this machine is not registered.
constexpr const char* kNotRegistered =
    R"({"routes":[{"method":"GET","path":"/api/agent/v1/registration","prefix":false,)"
    R"("form":{},"answers":[{"status":200,"delay":0,"headers":[["Content-Type",)"
    R"("application/json"]],"body":"{\"cloud\":false,\"server\":\"\",)"
    R"(\"tenantId\":\"\"}"}]}]})";

// The installation with the fake agent-core service of the tests listening on the service
// socket below the agent-core home of the sandbox, answering that the machine is not
// registered: the enhanced-security step then gets its answer at once instead of waiting
// the caller's budget for a service that is not there.
std::string WithAgentCore(const std::string& body) {
  const std::string fake = std::string(MV_SOURCE_DIR) + "/tests/support/fakes/ostrel_service.py";
  return std::string("cat > /tmp/ostrel.json <<'ROUTES'\n") + kNotRegistered +
         "\nROUTES\n"
         "/usr/bin/python3 " +
         fake +
         " --home /opt/tolvane --log /tmp/ostrel.log --script /tmp/ostrel.json "
         ">/tmp/ostrel.out 2>&1 &\n"
         "fake=$!\n"
         "for i in $(seq 200); do [ -S /opt/tolvane/var/run/ostrel/ostrel.sock ] && break; "
         "sleep 0.05; done\n" +
         body +
         "status=$?\n"
         "kill $fake\n"
         "exit $status\n";
}

// Seconds of one installation in a fresh machine; negative when it failed.
double TimedInstall(const std::string& script) {
  const auto start = std::chrono::steady_clock::now();
  const int status = E2eMachine().Run(script).status;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : -1;
}

int CompareAgentCore() {
  const double without = TimedInstall(kInstall);
  const double with = TimedInstall(WithAgentCore(kInstall));
  if (without < 0 || with < 0) return std::fprintf(stderr, "an installation failed\n"), 1;
  std::printf(
      "installation without an agent-core service %.1f s, with the fake service %.1f s "
      "(ratio %.2f)\n",
      without, with, without / with);
  return 0;
}

// rpm first on PATH, recording each call, then the real one.
void CountRpm(E2eMachine& machine) {
  test_support::InstallFake(machine.State(),
                            {"/mvtest/bin/rpm", 0, "", "exec /usr/bin/rpm \"$@\""});
}

std::vector<std::string> RpmCalls(const SandboxResult& run) {
  return test_support::FakeCalls(run, "rpm");
}

// The recorded lines of one kind ("-U" or "-e"), each as shell words after "rpm".
std::vector<std::string> Select(const std::vector<std::string>& calls, const char* kind) {
  std::vector<std::string> lines;
  for (const std::string& call : calls) {
    if (call.rfind(std::string(kind) + " ", 0) == 0) lines.push_back(call);
  }
  return lines;
}

// The recorded lines, each as its words with every package file taken from the test set.
std::vector<std::vector<std::string>> ReplayedLines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> out;
    for (std::string word; words >> word;) {
      if (word.size() > 4 && word.compare(word.size() - 4, 4, ".rpm") == 0) {
        word = "$B/" + fs::path(word).filename().string();
      }
      out.push_back(word);
    }
    lines.push_back(out);
  }
  return lines;
}

std::string ScriptLine(const std::vector<std::string>& words) {
  std::string out = "rpm";
  for (const std::string& word : words) out += " " + word;
  return out + " > /dev/null 2>&1\n";
}

// The script that replays the lines one by one.
std::string Replay(const std::string& file) {
  std::string script;
  for (const std::vector<std::string>& words : ReplayedLines(file)) script += ScriptLine(words);
  return script;
}

// The floor: the first line with the files of every line, one rpm transaction.
std::string ReplayAsOne(const std::string& file) {
  const std::vector<std::vector<std::string>> lines = ReplayedLines(file);
  if (lines.empty()) return std::string();
  std::vector<std::string> one;
  for (const std::string& word : lines[0]) {
    if (word.rfind("$B/", 0) != 0) {
      one.push_back(word);
      continue;
    }
    for (const std::vector<std::string>& line : lines) {
      for (const std::string& other : line) {
        if (other.rfind("$B/", 0) == 0) one.push_back(other);
      }
    }
  }
  return ScriptLine(one);
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << "\n";
}

int Record(const std::string& dir) {
  fs::create_directories(dir);
  E2eMachine machine;
  CountRpm(machine);
  const SandboxResult install = machine.Run(kInstall);
  if (install.status != 0)
    return std::fprintf(stderr, "install failed:\n%s", install.err.c_str()), 1;
  const std::vector<std::string> installCalls = RpmCalls(install);
  const SandboxResult uninstall =
      machine.Run(std::string("rm -f /mvtest/calls/rpm\n") + kUninstall);
  const std::vector<std::string> uninstallCalls = RpmCalls(uninstall);
  Write(dir + "/install.lines", Select(installCalls, "-U"));
  Write(dir + "/erase.lines", Select(uninstallCalls, "-e"));
  // Every rpm call, for a look at where the processes go.
  Write(dir + "/install.calls", installCalls);
  Write(dir + "/uninstall.calls", uninstallCalls);
  std::printf(
      "rpm processes per package: install %.1f (%zu for %d packages), uninstall %.1f "
      "(%zu)\n",
      static_cast<double>(installCalls.size()) / kPackages, installCalls.size(), kPackages,
      static_cast<double>(uninstallCalls.size()) / kPackages, uninstallCalls.size());
  return 0;
}

// Takes the first prepared machine of the kind; empty when none is left.
std::string Claim(const std::string& dir, const std::string& kind) {
  for (int i = 0;; ++i) {
    const std::string state = dir + "/" + kind + "-" + std::to_string(i);
    if (!fs::exists(state)) return std::string();
    if (fs::exists(state + ".used")) continue;
    std::ofstream(state + ".used").put('\n');
    return state;
  }
}

int Prepare(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) {
    E2eMachine program(dir + "/prog-" + std::to_string(i));
    if (program.Run(kInstall).status != 0) return 1;
    E2eMachine byHand(dir + "/rpm-" + std::to_string(i));
    if (byHand.Run(Replay(dir + "/install.lines")).status != 0) return 1;
  }
  return 0;
}

int RunIn(const std::string& state, const std::string& script) {
  if (state.empty()) return std::fprintf(stderr, "no prepared machine left\n"), 1;
  E2eMachine machine(state);
  return machine.Run(script).status;
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() != 0) return std::fprintf(stderr, "run as root (overlay sandbox)\n"), 2;
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string dir = argc > 2 ? argv[2] : "";
  if (mode == "record" && !dir.empty()) return Record(dir);
  if (mode == "install") return E2eMachine().Run(kInstall).status;
  if (mode == "install-agent-core") return E2eMachine().Run(WithAgentCore(kInstall)).status;
  if (mode == "agent-core") return CompareAgentCore();
  if (mode == "rpm-install" && !dir.empty()) {
    return E2eMachine().Run(Replay(dir + "/install.lines")).status;
  }
  if (mode == "prepare-list" && !dir.empty())
    return E2eMachine(dir + "/listed").Run(kInstall).status;
  if (mode == "list" && !dir.empty()) return RunIn(dir + "/listed", kList);
  if (mode == "list-installed" && !dir.empty()) return RunIn(dir + "/listed", kListInstalled);
  if (mode == "rpm-install-one" && !dir.empty()) {
    return E2eMachine().Run(ReplayAsOne(dir + "/install.lines")).status;
  }
  if (mode == "prepare" && argc > 3) return Prepare(dir, std::atoi(argv[3]));
  if (mode == "uninstall" && !dir.empty()) return RunIn(Claim(dir, "prog"), kUninstall);
  if (mode == "rpm-erase" && !dir.empty()) {
    return RunIn(Claim(dir, "rpm"), Replay(dir + "/erase.lines"));
  }
  std::fprintf(
      stderr,
      "usage: main_road_bench record|install|rpm-install|rpm-install-one|prepare|uninstall|"
      "rpm-erase DIR [N]\n"
      "       main_road_bench prepare-list|list|list-installed DIR\n"
      "       main_road_bench install-agent-core|agent-core\n");
  return 2;
}
