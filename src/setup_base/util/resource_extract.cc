/*
 * Copies members of the resource archive to disk, then loads libraries or runs scripts from there.
 * ExtractResource opens the member, settles the path, creates the file, copies the data and
 * finally sets the mode or loads it. Relative targets share one directory, which GetExtractDir
 * remembers and remakes when it is gone or no longer private. Extraction failures end the process
 * through EndExtraction, while RunFsguardCtlScript returns false for a missing script or a
 * non-zero status.
 */
#include "setup_base/util/resource_extract.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "resource/resource_files.h"
#include "setup_base/display/local_text.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/report/file_report.h"
#include "setup_base/support/placeholder_text.h"
#include "setup_base/support/temp_file_list.h"

namespace {

constexpr std::size_t kCopyBlock = 102400;

// Does not return, so callers go on after their check as if it had passed.
[[noreturn]] void EndExtraction(const char* what, const std::string& detail) {
  const std::string text = FormatTextArgs2(
      LocalText(GetMessageStringW(MSG_RESOURCE_OPEN_FAILED), 0), what, detail.c_str());
  std::fprintf(stderr, "%s", text.c_str());
  std::fprintf(stderr, "\n%s\n", detail.c_str());
  ExitRecordingFailure(255, text);
}

// A relative target may not leave the extraction directory.
bool IsAcceptableRelativeTarget(std::string_view target) {
  if (target.empty()) return false;
  std::size_t start = 0;
  // With `<=` the empty part after a final slash is seen too, so "a/" is refused, as are "/a",
  // "a//b" and "../a". "lib/x.so" has 8 characters: its parts end at 3 and 8, start becomes 9 and
  // the loop ends with true.
  while (start <= target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Copies the whole member; false on a read or write failure.
bool CopyMember(si_file& member, int fd) {
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (;;) {
    std::uint64_t done = 0;
    member.Read(block.get(), kCopyBlock, done);
    // Checked before the byte count, so that a failed read is not taken for the end of the member.
    if (member.Failed()) return false;
    if (done == 0) return true;
    std::size_t written = 0;
    while (written < done) {
      // A write may take fewer bytes than asked or be interrupted by a signal; the loop goes on
      // from the first byte not yet written.
      const ssize_t n = write(fd, block.get() + written, done - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
  }
}

void ApplyModeAndLoad(const std::string& path, int fd, const char* name, const char* target,
                      bool checkLibrary) {
  // ".so" is looked for anywhere in the target, so "libx.so.1" counts as a library, while ".txt"
  // is looked for in the member's name. The library test comes first and wins when both match.
  if (std::strstr(target, ".so") != nullptr) {
    // The handle is not kept, so the library stays loaded until the process ends. A failed load is
    // logged and the path is still returned.
    if (checkLibrary && dlopen(path.c_str(), RTLD_LAZY) == nullptr) {
      const char* reason = dlerror();
      TraceLog::Error("dlopen error: %s.", reason != nullptr ? reason : "");
    }
  } else if (std::strstr(name, ".txt") != nullptr) {
    // fchmod sets exactly this mode; the umask affects only the mode given to open.
    fchmod(fd, 0640);
  } else {
    fchmod(fd, 0750);
  }
}

}  // namespace

bool HasResource(const char* name) { return name != nullptr && OpenResourceFileA(name) != nullptr; }

bool IsSafeBaseDirectory(const std::string& path) {
  struct stat info {};
  // stat follows links, so a linked base is judged by the directory it leads to.
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // 022 are the write bits of group and others: our own 0755 directory passes here, our own 0775
  // one does not. Root's 1777 directory passes by the sticky rule below.
  if (info.st_uid == geteuid() && (info.st_mode & 022) == 0) return true;
  return (info.st_mode & S_ISVTX) != 0 && (info.st_uid == 0 || info.st_uid == geteuid());
}

std::string GetExtractBaseDir() {
  std::string base = "/";
  if (const char* home = std::getenv("HOME")) {
    base = home;
  } else {
    char self[4096];
    const ssize_t n =
        readlink(Common::GetSystemPathC(Common::SystemPath::kProcSelfExe), self, sizeof self - 1);
    if (n > 0) {
      // readlink does not terminate the text, which is why one byte of the buffer was held back.
      self[n] = '\0';
      base = dirname(self);
    }
  }
  // Root loads and runs what it extracts: under sudo HOME may belong to the invoking
  // user, who could swap the private directory between the write and the load.
  if (!IsSafeBaseDirectory(base)) base = "/tmp";
  return base;
}

bool IsOwnPrivateDirectory(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, so a link to a directory fails. Mode 0700 passes and 0750 fails;
  // the empty path covers the first call of GetExtractDir.
  return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string MakeRunPrivateDirectory(const std::string& base, const char* prefix) {
  std::string pattern = base;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the same string is the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  RunTempFiles().AddPrivateDirectory(pattern);
  return pattern;
}

std::string GetExtractDir() {
  static std::string directory;
  // Still ours: a directory of this user, private; otherwise (removed with the run's
  // temporary files, or replaced) a new one is made.
  if (IsOwnPrivateDirectory(directory)) return directory;
  const std::string base = GetExtractBaseDir();
  directory = MakeRunPrivateDirectory(base, "mvsetup-res.");
  if (directory.empty()) {
    // Saved at once, because building the strings for the message may change errno.
    const int error = errno;
    EndExtraction((base + "/mvsetup-res.XXXXXX").c_str(), std::strerror(error));
  }
  return directory;
}

std::string ExtractResource(const char* name, const char* destination, bool checkLibrary) {
  if (name == nullptr) {
    MV_SAFE_ASSERT_AT("name", __FILE__);
    EndExtraction("ZipData", "");
  }
  const char* target = destination != nullptr ? destination : name;
  std::unique_ptr<si_file> member = OpenResourceFileA(name);
  if (!member) EndExtraction("ZipData", name);
  std::string path;
  if (target[0] == '/') {
    path = target;
  } else {
    if (!IsAcceptableRelativeTarget(target)) EndExtraction(target, std::strerror(EINVAL));
    path = GetExtractDir() + "/" + target;
  }
  // O_EXCL makes an existing file an error, so extracting to the same path twice ends the program
  // unless the first file was removed in between.
  Common::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) EndExtraction(path.c_str(), std::strerror(errno));
  if (!CopyMember(*member, fd.get())) {
    fd.reset();
    // Removes the partial copy, so that a cut-off file is not left at the path.
    unlink(path.c_str());
    EndExtraction(path.c_str(), "the member cannot be copied");
  }
  ApplyModeAndLoad(path, fd.get(), name, target, checkLibrary);
  return path;
}

bool RunFsguardCtlScript(const char* script, const std::vector<std::string>& arguments) {
  if (!HasResource(script)) {
    TraceLog::Info("%s is not found in resources", script != nullptr ? script : "");
    return false;
  }
  const std::string path = ExtractResource(script, nullptr, false);
  std::string command = ShellQuote(path);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  // Sends the script's error output to the same place as its normal output, so the log shows both.
  command += " 2>&1";
  TraceLog::Info("Running script %s ...", command.c_str());
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  // Removed before the status is looked at, so both outcomes clean up and a later run can create
  // the same name again.
  unlink(path.c_str());
  if (status == 0) {
    TraceLog::Info("Script status check OK <<%s>>", output.c_str());
    return true;
  }
  TraceLog::Info("Script status check failed <<%s>>", output.c_str());
  return false;
}
