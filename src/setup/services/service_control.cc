#include "setup/services/service_control.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "core/time/pause.h"
#include "files/linux/shell_quote.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/status_window.h"
#include "run/options/setup_options.h"
#include "run/support/command_runner.h"
#include "setup/summary/run_state.h"

namespace {

// The time a started service is given before its status is asked.
constexpr std::uint32_t kStatusCheckDelayMs = 2000;

std::string InitScript(const std::string& name) {
  return Common::GetSystemPath(Common::SystemPath::kInitScriptDir) + "/" + name;
}

bool HasInitScript(const std::string& name) { return access(InitScript(name).c_str(), X_OK) == 0; }

bool HasUnit(const std::string& name) {
  const std::string unit =
      Common::GetSystemPath(Common::SystemPath::kSystemdUnitDir) + "/" + name + ".service";
  return access(unit.c_str(), R_OK) == 0;
}

// The command that gives the service `action`: its init script, or systemctl.
std::string ServiceCommand(const std::string& name, bool byScript, const char* action) {
  if (byScript) return ShellQuote(InitScript(name)) + " " + action + " > /dev/null 2>&1";
  return std::string("systemctl ") + action + " " + name + ".service > /dev/null 2>&1";
}

bool CapturedOutputHolds(const char* command, const char* text) {
  std::string output;
  return RunCommandCapture(command, output) == 0 && output.find(text) != std::string::npos;
}

// Starts the service and records the outcome in the status bit: whether it started.
bool StartInto(const char* name, std::uint32_t bit) {
  const bool started = StartService(name);
  SetInstallStatusBit(bit, started);
  return started;
}

}  // namespace

void StopService(const std::string& name) {
  if (HasInitScript(name)) {
    // Keeps the scripts of systemd machines from handing the stop to systemctl.
    setenv("SYSTEMCTL_SKIP_REDIRECT", "1", 1);
    RunShellCommand(ServiceCommand(name, true, "stop"));
  } else if (HasUnit(name) || name == "thp-update-controller") {
    RunShellCommand(ServiceCommand(name, false, "stop"));
  }
}

bool StartService(const std::string& name) {
  if (Options().skipSvcStart) return true;
  const bool byScript = HasInitScript(name);
  if (!byScript && !HasUnit(name)) return true;
  RunShellCommand(ServiceCommand(name, byScript, "start"));
  Common::Pause(kStatusCheckDelayMs);
  // A raw status of 0: exited normally with code 0.
  if (RunShellCommand(ServiceCommand(name, byScript, "status")) == 0) return true;
  const std::string line =
      FormatTextArg(LocalText(GetMessageStringW(MSG_FAILED_TO_START_SERVICE), 0), name.c_str());
  TraceLog::Error("%s", line.c_str());
  return false;
}

bool IsIpTablesActive(bool ipv6) {
  const Common::SystemPath which =
      ipv6 ? Common::SystemPath::kIp6TablesNames : Common::SystemPath::kIpTablesNames;
  std::FILE* file = std::fopen(Common::GetSystemPathC(which), "r");
  if (file == nullptr) return false;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  SafeFClose(file);
  // A line holding only its line feed names no table.
  return read && line[0] != '\n' && line[0] != '\0';
}

bool DetectFirewall() {
  return IsIpTablesActive(false) || IsIpTablesActive(true) ||
         CapturedOutputHolds("LANG=C systemctl status firewalld.service 2>/dev/null",
                             "active (running)") ||
         CapturedOutputHolds("LANG=C ufw status 2>/dev/null", "Status: active");
}

void StartServicesAndCheckEnvironment() {
  // A service that did not start ends the window's line without "Done"; the summary names
  // the ones whose status bits are clear.
  Setup::StatusWindow window({50, 5, "", LocalText(GetMessageStringW(MSG_STARTING_SERVICES), 0)});
  bool all = true;
  const auto start = [&all](const char* name, std::uint32_t bit) {
    const bool started = StartInto(name, bit);
    all = all && started;
    return started;
  };
  const bool withOstrel = !TestDefConfigFlag(LV_NO_OSTREL);
  if (withOstrel) start("ostrel", 0x1);
  start("tolvane_schedule", 0x100);
  if (start("tolvane_agent", 0x2)) RunSummaryFlags().firewallDetected = DetectFirewall();
  start("tolvane_depotserver", 0x10);
  if (start("tolvane_qovra", 0x20)) {
    const bool r1soft =
        access(Common::GetSystemPathC(Common::SystemPath::kR1SoftAgentConfig), R_OK) == 0;
    if (r1soft) TraceLog::Info("R1Soft agent detected.");
    RunSummaryFlags().r1softDetected = r1soft;
  }
  start("tolvane_rsm", 0x80);
  start("rescue-updater", 0x4000);
  if (withOstrel && !StartService("harbor-protect-service")) {
    TraceLog::Warning("Cannot start harbor-protect-service service.");
    all = false;
  }
  if (!all) window.Failed();
}
