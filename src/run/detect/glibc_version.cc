// The version of the C library the system runs, and the ldd lookup it starts from.
#include <gnu/libc-version.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/sysfacts/system_rpm_db.h"

namespace {

// "libc-2.17.so" names the version; a link to anything else tells nothing.
std::optional<std::string> VersionFromLinkTarget(const std::string& target) {
  if (target.ends_with(".so") && target.size() > 5 && target.rfind("libc-", 0) == 0) {
    return target.substr(5, target.size() - 8);
  }
  return std::nullopt;
}

// The owning package as rpm names it ("glibc-2.17-326.el7_9.x86_64"), from its seventh
// character on.
std::optional<std::string> VersionFromRpmOwner(const std::string& path) {
  const std::string& rpm = Common::GetSystemPath(Common::SystemPath::kRpmTool);
  if (access(rpm.c_str(), X_OK) != 0) return std::nullopt;
  std::string output;
  const int status = Common::CommandRunner::Current().Run(
      ShellQuote(rpm) + " -qf " + ShellQuote(path) + SystemRpmDbOption() + " 2> /dev/null", {},
      &output);
  const std::size_t end = output.find('\n');
  const std::string line = output.substr(0, end == std::string::npos ? end : end + 1);
  if (status != 0 || line.size() <= 6) return std::nullopt;
  return line.substr(6, 4095 - 6);
}

}  // namespace

std::string FindLibraryByLdd(const std::string& library, const std::string& program) {
  std::string output;
  if (Common::CommandRunner::Current().Run("/usr/bin/ldd " + ShellQuote(program) + " 2>/dev/null",
                                           {}, &output) < 0) {
    return {};
  }
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(library) == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> found;
    for (std::string word; found.size() < 4 && words >> word;) found.push_back(word);
    return found.size() >= 3 ? found[2] : std::string();
  }
  return {};
}

std::optional<std::string> GetGlibcVersion() {
  std::string path =
      FindLibraryByLdd("libc.so.6", Common::GetSystemPath(Common::SystemPath::kBinDir) + "/ls");
  if (path.empty()) path = Common::GetSystemPath(Common::SystemPath::kLibc64);
  std::optional<std::string> version;
  char target[4097];
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  if (length >= 0) {
    target[length] = '\0';
    if (length > 3) version = VersionFromLinkTarget(target);
  } else {
    version = VersionFromRpmOwner(path);
  }
  // Since 2.34 libc.so.6 is the library itself, often owned by no rpm package: the
  // library running this program tells its own version.
  if (!version) version = gnu_get_libc_version();
  TraceLog::Info("glibc version: %s", version->c_str());
  return version;
}
