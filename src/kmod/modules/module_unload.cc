// Unloading the snapshot module and the old block-device module.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "files/linux/find_executable.h"
#include "files/linux/shell_quote.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/modules/kernel_modules.h"
#include "kmod/modules/module_unload_impl.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"

namespace {

// Bounds the rounds of RmModModule and DoRmModBlkshot, so a module that cannot be removed ends in
// false instead of an endless loop.
constexpr int kRmmodAttempts = 5;
constexpr char kBlkshot[] = "blkshot26";
// The kernel's own limit, for a machine whose pid_max cannot be read.
constexpr unsigned long kPidMaxLimit = 4194304;

bool RunRmmod(const char* module) {
  const std::string command = "/sbin/rmmod " + ShellQuote(module);
  const std::string purpose = std::string("Do rmmod on ") + module;
  return RunLoggedCommand(command.c_str(), purpose.c_str()) == 0;
}

unsigned long PidMax() {
  std::ifstream file(Common::GetSystemPath(Common::SystemPath::kPidMax));
  unsigned long value = 0;
  // A failed read leaves 0 here, and the kernel's limit then stands in, so MaySignalProcess gets a
  // usable upper bound.
  return file >> value && value > 0 ? value : kPidMaxLimit;
}

// Sends the signal to every process lsof names as a holder of the control device; false
// when lsof is missing or fails, or a signal cannot be sent.
bool SignalControlDeviceHolders(int signal) {
  const std::string lsof = FindExecutable("lsof");
  if (lsof.empty()) {
    TraceLog::Info("lsof util missed, skipping rmmod");
    return false;
  }
  const std::string device = Common::GetSystemPath(Common::SystemPath::kBlkshotControl);
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;  // as every streamed system tool gets it
  std::unique_ptr<Common::RunningCommand> started = Common::CommandRunner::Current().Start(
      ShellQuote(lsof) + " -Fp " + ShellQuote(device), options);
  if (started == nullptr) {
    TraceLog::Info("lsof util failed, skipping rmmod");
    return false;
  }
  CommandOutput output(std::move(started));
  const unsigned long pidMax = PidMax();
  // Lines that LsofProcessLine does not take as a process id, such as lsof's file descriptor
  // fields, are passed over.
  for (std::string line; output.ReadLine(line, 4096);) {
    const std::optional<unsigned long> pid = LsofProcessLine(line);
    if (!pid) continue;
    // A refused id is only logged and the remaining holders still get the signal; this run may
    // itself be among those listed.
    if (!MaySignalProcess(*pid, getpid(), pidMax)) {
      TraceLog::Warning("DoRmModBlkshot: process id '%lu' is not signalled", *pid);
      continue;
    }
    // ESRCH means the process ended after lsof listed it, so it no longer holds the device and is
    // no failure.
    if (kill(static_cast<pid_t>(*pid), signal) != 0 && errno != ESRCH) {
      TraceLog::Info("DoRmModBlkshot: kill ('%u', '%d') failed, errno='%d'",
                     static_cast<unsigned>(*pid), signal, errno);
      return false;
    }
  }
  // Also reached when no process was named or signalled; the caller then still tries rmmod.
  return true;
}

}  // namespace

std::optional<unsigned long> LsofProcessLine(const std::string& line) {
  std::string digits = line.substr(0, line.find('\n'));
  // One to eleven digits may follow the "p", which a 64-bit unsigned long holds: "p1234" and a
  // line feed give 1234, a lone "p" gives none.
  if (digits.size() < 2 || digits[0] != 'p' || digits.size() > 12) return std::nullopt;
  digits.erase(0, 1);
  // std::stoul would take a sign or leading blanks, and turn "-1" into a huge number, so anything
  // but digits is refused first.
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoul(digits);
}

bool MaySignalProcess(unsigned long pid, pid_t self, unsigned long pidMax) {
  // The upper bound also protects the caller's cast to pid_t: 4294967295 would become -1 there.
  return pid >= 2 && pid <= pidMax && pid != static_cast<unsigned long>(self);
}

// Looks the module up again before each rmmod, and a module not found counts as unloaded. Unlike
// DoRmModBlkshot, it signals nobody: a use count above 0 ends it at once.
bool RmModModule(const char* module) {
  for (int attempt = 0; attempt < kRmmodAttempts; ++attempt) {
    unsigned count = 0;
    if (!GetModuleUseCount(module, &count)) return true;
    if (count > 0) {
      TraceLog::Info("Module '%s' usecount: '%u', skipping rmmod", module, count);
      return false;
    }
    if (RunRmmod(module)) return true;
  }
  return false;
}

// Each round looks up the use count, signals the holders if there are any, and then runs rmmod
// without counting again. Holders may need time to exit after the signal, so a failed rmmod leads
// to a new count and, if still needed, another signal.
bool DoRmModBlkshot(int signal) {
  for (int attempt = 0; attempt < kRmmodAttempts; ++attempt) {
    unsigned count = 0;
    if (!GetModuleUseCount(kBlkshot, &count)) return true;
    if (count > 0) {
      TraceLog::Info("Module '%s' usecount: '%u', trying 'lsof -Fp /dev/blkshotctl", kBlkshot,
                     count);
      if (!SignalControlDeviceHolders(signal)) return false;
    }
    if (RunRmmod(kBlkshot)) return true;
  }
  return false;
}

// The result and `busy` are read together: true with `busy` unset when the module is gone, true
// with `busy` set when it is left loaded under `skip`, false with `busy` set when its single rmmod
// fails.
bool UnloadOldTvblkModule(bool skip, bool& busy) {
  busy = false;
  unsigned count = 0;
  if (!GetModuleUseCount("tvblk26", &count)) return true;
  TraceLog::Info("tvblk26 module usecount = %u", count);
  if (count > 0) {
    if (!skip) RaiseFatalMessage(GetMessageStringW(MSG_TVBLK_MOUNT_POINTS_DETECTED));
    TraceLog::Info(
        "Warning: old version of tvblk kernel module remains in memory because of "
        "--skip-tvblk-unload option.");
    busy = true;
    return true;
  }
  if (RunLoggedCommand("/sbin/rmmod tvblk26 2>&1", "tvblk26 module unload.") != 0) {
    busy = true;
    return false;
  }
  return true;
}
