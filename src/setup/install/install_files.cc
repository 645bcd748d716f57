/*
 * Writes the installer's own small files and creates the product group. The file writers build
 * their text and hand it to WriteWholeFile, which returns 0 or an errno, and each caller decides
 * how serious a failure is: fatal for the uninstall wrapper, a warning for the rest. The two
 * Appliance markers are written only where the Appliance directory already exists. The group
 * creation retries around a lock file and removes it only when IsStaleLock finds its process gone.
 */
#include "setup/install/install_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "core/time/pause.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"
#include "run/util/setup_utils.h"
#include "setup/install/machine_setup.h"

namespace {

using Common::GetSystemPath;
using Common::SystemPath;

// Creates or truncates the file (never through a link) with exactly `mode` and writes the
// text; 0, or the errno of the failed call.
int WriteWholeFile(const std::string& path, const std::string& text, mode_t mode) {
  Common::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return errno;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    // A signal that interrupts the write before any byte went out is no error; the same part is
    // tried again. Short writes are covered by done, which moves on by what was accepted.
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes may leave errno at 0, which the caller would take for success, so EIO
    // stands in for it.
    if (n <= 0) return errno != 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  // The mode given to open is cut by the umask and ignored for a file that already exists. With
  // umask 077 a wanted 0750 would come out as 0700; fchmod sets it exactly.
  if (fchmod(fd.get(), mode) != 0) return errno;
  return 0;
}

// stat follows links, so a link to a directory counts as one; a path that cannot be examined
// counts as absent.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A lock file whose writer is gone: it names a process id that no process has. A lock
// that names none cannot be judged and counts as held.
bool IsStaleLock(const std::string& path) {
  Common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  char text[32] = {};
  // At most 31 bytes are read into the zeroed buffer, so the text stays terminated for strtol.
  // "1234\n" gives 1234; an empty file leaves end at text and counts as held.
  if (read(fd.get(), text, sizeof text - 1) < 0) return false;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  // Zero and negative numbers must not reach kill, where they address process groups instead of
  // one process.
  if (end == text || pid <= 0) return false;
  // Signal 0 only tests for existence. ESRCH alone proves that the process is gone; EPERM means it
  // exists under another user, so the lock is still held.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// The caller's library path is saved under another name before it is replaced by the product's own
// directories. The tool is the last command, so its exit code becomes that of the script.
std::string UninstallWrapperText(const std::string& directory) {
  // An argument with a blank stays one argument: "$@", not $*.
  return "#!/bin/bash\n"
         "export TOLVANE_SAVED_LD_LIBRARY_PATH=\"$LD_LIBRARY_PATH\"\n"
         "export LD_LIBRARY_PATH=" +
         GetSystemLibsDir() + "/" + GetRuntimeLibsVersion() + ":" + GetProductFamilyDir() +
         "/Common\n"
         "export TOLVANE_UNINSTALLER=1\n" +
         directory + "/uninstall-bin -u \"$@\"\n";
}

void WriteUninstallWrapper(const std::string& directory) {
  TraceLog::Info("Creating uninstall wrapper...");
  // The result is not examined here: a directory that could not be made shows up as the open error
  // below, which is fatal.
  MakeDirs(directory.c_str(), 0755);
  const std::string path = directory + "/uninstall";
  TraceLog::Info("Wrapper path: '%s'", path.c_str());
  if (const int error = WriteWholeFile(path, UninstallWrapperText(directory), 0750)) {
    TraceLog::Error("Failed to create uninstall wrapper with error: %d (%s)", error,
                    std::strerror(error));
    // Without the wrapper nothing could remove what was installed.
    RaiseFatalError("Failed to create the uninstall wrapper %s: %s", path.c_str(),
                    std::strerror(error));
  }
  TraceLog::Info("Uninstall wrapper created");
}

// Each run rewrites the whole file, so it always holds a single line: "fips_mode=1" with FIPS
// mode, "fips_mode=0" without. A failure does not stop the installation.
void WriteProductConfig(bool fipsMode) {
  const std::string dir = GetSystemPath(SystemPath::kOstrelVarDir);
  MakeDirs(dir.c_str(), 0755);
  const std::string path = dir + "/product.config";
  const int mode = fipsMode ? 1 : 0;
  if (const int error = WriteWholeFile(path, "fips_mode=" + std::to_string(mode) + "\n", 0644)) {
    TraceLog::Warning("Failed to open %s for writing: %d (%s)", path.c_str(), error,
                      std::strerror(error));
    return;
  }
  TraceLog::Info("Successfully wrote %s with fips_mode=%d", path.c_str(), mode);
}

void CreateRegistrationMarker() {
  const std::string dir = GetSystemPath(SystemPath::kApplianceDir);
  if (!IsDirectory(dir)) {
    TraceLog::Info(
        "Directory %s does not exist -> not creating Appliance registration pending "
        "marker",
        dir.c_str());
    return;
  }
  // Only the existence of the file carries information; a second call just truncates it again.
  const std::string marker = dir + "/.accomplish_update";
  TraceLog::Info("Directory %s exists -> creating Appliance registration pending marker %s",
                 dir.c_str(), marker.c_str());
  if (const int error = WriteWholeFile(marker, "", 0644)) {
    TraceLog::Warning("Creat(%s) failed with errno %d", marker.c_str(), error);
    return;
  }
  TraceLog::Info("Created %s successfully", marker.c_str());
}

// Keeps the queue's order, one command per line: "a" and "b" become "a\nb\n". A marker from an
// earlier run is overwritten, not extended.
void CreateUpgradeToolScriptForAIOA(const std::vector<std::string>& queue) {
  if (queue.empty()) {
    TraceLog::Info(
        "CreateUpgradeToolScriptForAIOA: commands list is empty, skipping marker "
        "creation");
    return;
  }
  const std::string dir = GetSystemPath(SystemPath::kApplianceDir);
  if (!IsDirectory(dir)) {
    TraceLog::Info(
        "Directory %s does not exist -> not creating Appliance Upgrade Tool pending "
        "marker",
        dir.c_str());
    return;
  }
  const std::string marker = dir + "/.accomplish_upgrade_tool";
  TraceLog::Info("Directory %s exists -> creating Appliance UpgradeTool pending marker %s",
                 dir.c_str(), marker.c_str());
  std::string text;
  for (const std::string& line : queue) text += line + "\n";
  if (const int error = WriteWholeFile(marker, text, 0644)) {
    TraceLog::Warning("Creat(%s) failed with errno %d", marker.c_str(), error);
    return;
  }
  TraceLog::Info("Created %s successfully", marker.c_str());
}

void CreateDmsRoleFile() {
  const std::string path = GetDmsRoleFilePath();
  if (path.empty()) {
    TraceLog::Warning("Can get dms role file name.");
    return;
  }
  // A readable file is left as it is, and the open below has no O_TRUNC, so existing content
  // survives in either case. The descriptor is closed at once, since only the file's existence is
  // wanted.
  if (access(path.c_str(), R_OK) == 0) return;
  Common::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) TraceLog::Warning("Can not create %s.", path.c_str());
}

// Makes at most three attempts. Only a failure whose output names the lock file is worth
// repeating; success or any other failure returns at once, and the installation goes on without an
// error in each case.
void CreateProductGroupRetrying() {
  const std::string lock = GetSystemPath(SystemPath::kGroupLock);
  std::string output;
  if (CreateProductGroup(output) || output.find(lock) == std::string::npos) return;
  Common::Pause(1000);
  TraceLog::Info("Creating tolvane group conflict on %s - reattempt", lock.c_str());
  // Emptied before each new attempt so that the search for the lock path sees only the latest
  // output.
  output.clear();
  if (CreateProductGroup(output) || output.find(lock) == std::string::npos) return;
  // Another process may hold the lock while it writes /etc/group: only a lock whose
  // writer is gone is removed.
  if (IsStaleLock(lock)) {
    TraceLog::Info("Creating tolvane group conflict on %s - removing lock file", lock.c_str());
    unlink(lock.c_str());
  } else {
    TraceLog::Info("Creating tolvane group conflict on %s - the lock is held, not removing it",
                   lock.c_str());
  }
  output.clear();
  CreateProductGroup(output);
}
