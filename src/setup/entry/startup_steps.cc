/*
 * Settles start-up questions from the state of the machine and hands the answers on as environment
 * variables, return values or changed options. The steps stand apart from one another, except that
 * the automatic-update preparation begins with the free-space check. A configuration file, stored
 * setting or disk figure that cannot be read leads to a default or ends that check quietly; the
 * one error this code raises itself is a measured shortage of space.
 */
#include "setup/entry/startup_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "core/text/format_string.h"
#include "core/text/parse.h"
#include "core/text/trim.h"
#include "core/text/utf.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"
#include "run/support/command_runner.h"
#include "run/support/trace_path.h"
#include "run/util/setup_utils.h"
#include "setup/entry/desktop_dir.h"
#include "setup/install/fips_setting.h"

namespace {

// "export", one or more blanks and nothing else, then the flag.
bool IsSkipFlagLine(std::string_view line) {
  constexpr std::string_view kFlag = "SKIP_TVBLK_UNLOAD=1";
  constexpr std::string_view kExport = "export";
  const std::size_t at = line.find(kFlag);
  if (at == std::string_view::npos || line.substr(0, kExport.size()) != kExport) return false;
  // At least one blank must separate the two words. In "export SKIP_TVBLK_UNLOAD=1" the flag
  // starts at 7, so the loop tests position 6 alone; a flag at 6 would be glued to "export".
  if (at <= kExport.size()) return false;
  for (std::size_t i = kExport.size(); i < at; ++i) {
    if (!std::isspace(static_cast<unsigned char>(line[i]))) return false;
  }
  return true;
}

struct SpaceRequirement {
  Common::SystemPath dir;
  std::uint64_t kib;
};

// The amounts are in KiB, the unit df -k prints, and add up for directories on one device: all
// five together need 2273280 KiB.
constexpr SpaceRequirement kRequirements[] = {
    {Common::SystemPath::kLibDir, 870400}, {Common::SystemPath::kVarLibDir, 81920},
    {Common::SystemPath::kTmpDir, 10240},  {Common::SystemPath::kDefaultTempDir, 696320},
    {Common::SystemPath::kOptDir, 614400},
};

// Never returning matters to ValidateFreeSpace: its subtraction after the call is unsigned and
// would wrap if a shortage got that far.
[[noreturn]] void RaiseNoFreeSpace(const char* dir) {
  const Common::String pattern = GetMessageStringW(MSG_NO_FREE_SPACE);
  Common::String wideDir;
  Utf8ToUtf16(wideDir, dir, kNoLimit);
  const Common::String message = FormatString(pattern, {wideDir});
  static constexpr const char* kUnit = "products/vaultkit/install/msi/linux_install/mvsetup";
  const Common::ErrorSite site{Common::SiteFileBase(kUnit) + 1100, kUnit, "ValidateFreeSpace",
                               1100};
  throw Common::Error(0x2E40004, message.c_str(), site);
}

}  // namespace

void SetDesktopVariables() {
  std::string desktop;
  if (GetXdgDesktopDir(0, desktop) == 0) setenv("TOLVINST_ROOT_DESKTOP", desktop.c_str(), 1);
  const int uid = GetSudoUid();
  // A uid of 0 leaves no user besides root to look up. The three user variables are set together
  // or not at all.
  if (uid == 0 || GetXdgDesktopDir(static_cast<unsigned>(uid), desktop) != 0) return;
  setenv("TOLVINST_USR_DESKTOP", desktop.c_str(), 1);
  setenv("TOLVINST_USR_UID", std::to_string(uid).c_str(), 1);
  setenv("TOLVINST_USR_GID", std::to_string(GetSudoGid()).c_str(), 1);
}

std::string BaseName(const char* path) {
  if (path == nullptr) return {};
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

bool CutInstSuffix(char* text) {
  if (text == nullptr) return false;
  char* at = std::strstr(text, ".inst");
  // The text is cut in place, so it must be writable. "setup.inst" becomes "setup", while
  // "a.inst.inst" stays whole because its first match is not at the end.
  if (at == nullptr || at[5] != '\0') return false;
  *at = '\0';
  return true;
}

bool ReadSkipTvblkUnloadFlag(const std::string& configPath) {
  std::FILE* file = std::fopen(configPath.c_str(), "r");
  if (file == nullptr) return false;
  bool found = false;
  // Reading stops at the first matching line, so a later line cannot undo the flag. A line over
  // 4095 characters is tested in pieces.
  char line[4096];
  while (!found && std::fgets(line, sizeof line, file) != nullptr) found = IsSkipFlagLine(line);
  SafeFClose(file);
  return found;
}

int DecideFipsMode(int optionValue) {
  int mode = optionValue;
  if (mode < 0) {
    mode = 0;
    // Kept apart from the mode because a stored "off" is also an answer: it gives 0 even on a
    // system in FIPS mode. A failed read leaves this false, and the system is asked.
    bool decided = false;
    try {
      if (HasPersistedFipsMode()) {
        mode = GetPersistedFipsMode() ? 1 : 0;
        decided = true;
        TraceLog::Info("Fips mode %d is taken from the product setting.", mode);
      }
    } catch (const Common::Error& error) {
      TraceLog::Warning(
          "Failed to read the persisted FIPS setting, falling back to OS detection. Error: %s",
          GetErrorTextUtf8(error).c_str());
    }
    if (!decided && IsOsInFipsMode()) {
      mode = 1;
      TraceLog::Info("Fips mode is enabled because the OS is in FIPS mode.");
    }
  }
  TraceLog::Info("Fips mode: %d", mode);
  TracePath("Main start");
  return mode;
}

bool StatDirectoryDevice(const char* dir, dev_t& device, int& result) {
  struct stat info {};
  result = stat(dir, &info);
  device = info.st_dev;
  return result == 0;
}

void ValidateFreeSpace(const DirectoryDevice& deviceOf) {
  std::map<dev_t, std::uint64_t> remaining;
  for (const SpaceRequirement& need : kRequirements) {
    const char* dir = Common::GetSystemPathC(need.dir);
    dev_t device = 0;
    int result = 0;
    if (!deviceOf(dir, device, result)) {
      TraceLog::Info("Failed to get status for '%s': %d", dir, result);
      return;
    }
    std::string output;
    const int status =
        RunCommandCapture(FormatTextArg("df -k {0} --output=avail | tail -1", dir), output);
    // This is the status of tail, the last command of the pipe. A failing df can get past it and
    // is stopped by the digit test below.
    if (status != 0) {
      TraceLog::Info("Failed to get available space for '%s': %d", dir, status);
      return;
    }
    const std::string value = TrimA(output);
    std::uint64_t available = 0;
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
        !ParseNumberA(available, value.c_str(), 10)) {
      TraceLog::Info("Failed to get available space for '%s': %s is not a number", dir,
                     value.c_str());
      return;
    }
    // The first reading for a device is kept and later ones are ignored, so directories sharing it
    // draw on one balance. With 900000 KiB on a shared device, the first entry leaves 29600 and
    // the second, needing 81920, fails although df still shows 900000.
    std::uint64_t& left = remaining.emplace(device, available).first->second;
    if (left < need.kib) {
      TraceLog::Info("No enough free space to install the product to directory '%s' on device '%x'",
                     dir, static_cast<unsigned>(device));
      RaiseNoFreeSpace(dir);
    }
    left -= need.kib;
  }
}

void PrepareAutoUpdate() {
  ValidateFreeSpace();
  TraceLog::Info("Detaching from cgroup for auto-update.");
  // Writing a process id to a cgroup's tasks file moves that task there. By default systemd kills
  // what remains in a service's cgroup when the service stops, which would end an update started
  // from it.
  const char* kTasks = Common::GetSystemPathC(Common::SystemPath::kCgroupSystemdTasks);
  if (std::FILE* tasks = std::fopen(kTasks, "w")) {
    std::fprintf(tasks, "%d", static_cast<int>(getpid()));
    SafeFClose(tasks);
  } else {
    TraceLog::Info("Skipping cgroup configuration because %s is not present", kTasks);
  }
  if (!Options().skipTvblkUnload) {
    Options().skipTvblkUnload = 1;
    TraceLog::Info(
        "Force --skip-tvblk-unload for auto-update mode. Possible problems will be reported via "
        "RebootRequired result code");
  }
}
