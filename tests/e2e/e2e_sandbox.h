// The machine of an end-to-end run: a sandbox state whose upper layer gets, before each run,
// the fake commands (systemctl, groupadd, apt-get and reboot first on PATH, crontab and
// modprobe at their paths), the upgrade tool registered in the registry and the report's
// directory; the running kernel has its headers (the build link to the installed ones) and
// a module table, so that real dkms installs its modules (which only the fake modprobe
// loads); every run has HOME=/root and LANG=C.UTF-8 and a network namespace of its own.
// Runs of one object share the state, so an uninstallation sees what the installation left.
//
//   test_support::E2eMachine machine;
//   auto install = machine.Run("$P --auto --skip-registration --packages-bundle $C");
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "core/text/utf.h"
#include "files/linux/shell_quote.h"
#include "support/sandbox.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace test_support {

inline constexpr const char* kUpgradeTool = "/usr/lib/Tolvane/KeepAndMend/upgrade-tool";

class E2eMachine {
 public:
  // A machine in a temporary state, or in `state` (kept; prepared when new).
  explicit E2eMachine(std::string state = std::string())
      : state_(state.empty() ? dir_.File("state") : std::move(state)) {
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
    WriteRegistry();
  }

  // Runs the bash script (P: the program, C: the container, B: the test package set, F: the
  // agent packages with faults, O: the older release's packages).
  SandboxResult Run(const std::string& body) {
    return RunInSandbox(state_, {"/bin/bash", "-c", Script(body)}, Options());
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
    options.environment = {"HOME=/root", "LANG=C.UTF-8", SanitizerOptions()};
    options.procModules = "ext4 1015808 1 - Live 0x0000000000000000\n";
    return options;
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
           "mkdir -p /var/log/TolvaneRemoteInstall /etc/Tolvane\n"
           "cp -n /mvtest/registry/*.config /etc/Tolvane/ 2>/dev/null\n" +
           body;
  }

  // A crontab that keeps root's table in /mvtest/crontab ("-l" prints it, "-" replaces it).
  static std::string Crontab() {
    return "case \"$1\" in -l) cat /mvtest/crontab 2>/dev/null ;; -) cat > /mvtest/crontab ;; "
           "esac";
  }

  // The upgrade tool the agent package ships, registered where the program looks.
  void WriteRegistry() {
    const std::string files = SandboxUpper(state_) + "/mvtest/registry";
    std::filesystem::create_directories(files);
    ScopedRegistryRoot registry;
    Common::String tool;
    Utf8ToUtf16(tool, kUpgradeTool, std::char_traits<char>::length(kUpgradeTool));
    Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, u"Software\\Tolvane\\UpgradeTool",
                               u"executable", Common::RegValueData(tool));
    for (const auto& entry : std::filesystem::directory_iterator(registry.Machine())) {
      std::filesystem::copy(entry.path(), files + "/" + entry.path().filename().string());
    }
  }

  TempDir dir_;
  std::string state_;
  bool first_ = true;
};

}  // namespace test_support
