// The machine of an end-to-end run: a sandbox state whose upper layer gets, before each run,
// the fake commands (systemctl, groupadd, apt-get and reboot first on PATH, crontab and
// modprobe at their paths) and the report's directory; the running kernel has its headers
// (the build link to the installed ones) and, when asked for, a module table, so that real
// dkms installs its modules (which only the fake modprobe loads); every run has HOME=/root
// and LANG=C.UTF-8 and a network namespace of its own. Runs of one object share the state,
// so an uninstallation sees what the installation left. Nothing of the product is written
// beforehand: what the installation needs (the upgrade tool's registration among it) it
// must write itself. With MV_E2E_RECORD_DIR set, every run also writes what it printed, its
// status, the report and the trace log into a file of that directory named after the test
// (tools/compare_e2e_runs.py compares two such directories).
//
//   test_support::E2eMachine machine;
//   auto install = machine.Run("$P --auto --skip-registration --packages-bundle $C");
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/linux/shell_quote.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace test_support {

// Where a run leaves its trace log and its report, and the command that lists the names of
// the packages of the product's own package database, one a line.
inline constexpr const char* kTraceLog = "/var/log/deepmirror-setup.log";
inline constexpr const char* kBootstrapReport =
    "/var/log/TolvaneRemoteInstall/tolvinst2_bootstrap.out";
inline constexpr const char* kInstalledPackages =
    "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n'\n";

class E2eMachine {
 public:
  // What the machine's kernel offers. kModules: a module table, so that dkms installs the
  // kernel modules for real (/proc is then a directory of links to the real one whose
  // processes are reached through "self" only, tests/sandbox.sh); kBuiltIn: no module
  // support, as the test machine's own kernel, so the modules count as built in.
  enum class Kernel { kBuiltIn, kModules };

  // A machine in a temporary state, or in `state` (kept; prepared when new).
  explicit E2eMachine(std::string state = std::string(), Kernel kernel = Kernel::kBuiltIn)
      : state_(state.empty() ? dir_.File("state") : std::move(state)), kernel_(kernel) {
    if (std::filesystem::exists(SandboxUpper(state_) + "/mvtest")) {
      first_ = false;
      return;
    }
    for (const char* name : {"systemctl", "groupadd", "apt-get", "reboot"}) {
      InstallFake(state_, {std::string("/mvtest/bin/") + name, 0, "", ""});
    }
    InstallFake(state_, {"/usr/bin/crontab", 0, "", Crontab()});
    InstallFake(state_, {"/usr/sbin/modprobe", 0, "", ""});
    LinkKernelBuildTree(state_);
  }

  // Runs the bash script (P: the program, C: the container, B: the test package set, F: the
  // agent packages with faults, O: the older release's packages).
  SandboxResult Run(const std::string& body) {
    SandboxResult result = RunInSandbox(state_, {"/bin/bash", "-c", Script(body)}, Options());
    Record(body, result);
    return result;
  }
  // The same run as a shell command line, for a terminal of the test's.
  std::string CommandLine(const std::string& body) {
    std::string line;
    for (const std::string& arg :
         SandboxCommand(state_, {"/bin/bash", "-c", Script(body)}, Options())) {
      line += (line.empty() ? "" : " ") + ShellQuote(arg);
    }
    return line;
  }

  const std::string& State() const { return state_; }

 private:
  SandboxOptions Options() {
    SandboxOptions options;
    options.net = true;
    if (first_) options.hidden = SetupProgramStatePaths();
    first_ = false;
    options.environment = {"HOME=/root", "LANG=C.UTF-8"};
    if (kernel_ == Kernel::kModules) {
      options.procModules = "ext4 1015808 1 - Live 0x0000000000000000\n";
      options.environment.push_back(SanitizerOptions());
    }
    return options;
  }

  // Writes the run into MV_E2E_RECORD_DIR, one file per run of a test: <suite>.<test>.<n>.
  static void Record(const std::string& body, const SandboxResult& result) {
    const char* dir = std::getenv("MV_E2E_RECORD_DIR");
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (dir == nullptr || *dir == '\0' || test == nullptr) return;
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    static std::map<std::string, int> runs;
    std::ofstream file(std::string(dir) + "/" + name + "." + std::to_string(++runs[name]));
    file << "== run\n"
         << body << "\n== status " << result.status << "\n== stdout\n"
         << result.out << "\n== stderr\n"
         << result.err << "\n== report\n"
         << result.File(kBootstrapReport) << "\n== trace log\n"
         << result.File(kTraceLog);
  }

  // LeakSanitizer reads /proc/<pid>/task, which the module table's /proc does not offer: a
  // sanitized program runs without the leak check here (the program tests keep it).
  static std::string SanitizerOptions() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") +
           (asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") + "detect_leaks=0";
  }

  static std::string Script(const std::string& body) {
    return std::string("set -u\nP=") + MV_SETUP_PROGRAM + "\nC=" + MV_CONTAINER_PATH +
           "\nB=" + MV_TEST_BUNDLE + "\nF=" + MV_TEST_FAULT_RPMS + "\nO=" + MV_TEST_OLD_RPMS +
           "\nexport PATH=/mvtest/bin:$PATH\n"
           "mkdir -p /var/log/TolvaneRemoteInstall\n" +
           body;
  }

  // A crontab that keeps root's table in /mvtest/crontab ("-l" prints it, "-" replaces it).
  static std::string Crontab() {
    return "case \"$1\" in -l) cat /mvtest/crontab 2>/dev/null ;; -) cat > /mvtest/crontab ;; "
           "esac";
  }

  TempDir dir_;
  std::string state_;
  Kernel kernel_;
  bool first_ = true;
};

}  // namespace test_support
