#include "kmod/signing/module_signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "core/text/string_helpers.h"
#include "files/linux/remove_tree.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/detect/system_detect.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"

namespace {

constexpr const char* kSource = "kmod/signing/module_signing";
constexpr std::uint32_t kKernelModuleErrorCode = 0x2E40003;

void LogSigningError(const char* text, const std::string& argument, const Common::ErrorSite& site) {
  TraceLog::ErrorDump(
      Common::Error(kKernelModuleErrorCode, FormatTextArg(text, argument.c_str()).c_str(), site));
}

const std::string& Path(Common::SystemPath which) { return Common::GetSystemPath(which); }

bool CopyBytes(int from, int to) {
  char block[65536];
  for (;;) {
    const ssize_t n = read(from, block, sizeof block);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, block + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// A copy of a compressed module file, worked on in place of the original: it lies under
// the original's name in a private directory beside it ("<dir>/.mvsign.XXXXXX/"), is
// decompressed, signed and compressed there (so the tools see the module's own name) and
// finally renamed over the original. The directory goes with the object, so a failed step
// leaves the original as it was.
class WorkingCopy {
 public:
  explicit WorkingCopy(const std::string& original) : original_(original) {}
  ~WorkingCopy() {
    if (!dir_.empty()) RemoveTree(dir_);
  }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  // Makes the copy with the original's bytes and mode; false (errno set) when it cannot.
  bool Create() {
    Common::UniqueFd source(open(original_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!source || fstat(source.get(), &info) != 0) return false;
    const std::size_t slash = original_.rfind('/');
    std::string pattern = original_.substr(0, slash + 1) + ".mvsign.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    dir_ = pattern;
    path_ = dir_ + "/" + original_.substr(slash + 1);
    Common::UniqueFd copy(
        open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    mode_ = info.st_mode & 07777;
    return copy && CopyBytes(source.get(), copy.get()) && fchmod(copy.get(), mode_) == 0;
  }
  // The compressed copy; after Decompressed, the plain file is worked on and the
  // compressor makes this name again.
  const std::string& Compressed() const { return path_; }
  // The decompressor made the plain file and may have kept the compressed one.
  void Decompressed() { unlink(path_.c_str()); }
  // The compressed copy replaces the original.
  bool Replace() {
    return chmod(path_.c_str(), mode_) == 0 && rename(path_.c_str(), original_.c_str()) == 0;
  }

 private:
  std::string original_;
  std::string dir_;
  std::string path_;
  mode_t mode_ = 0644;
};

bool RunSignFile(const std::string& signFile, const std::string& plain) {
  const std::string keys = Path(Common::SystemPath::kSecureBootKeyDir);
  const std::string command = ShellQuote(signFile) + " sha256 " + ShellQuote(keys + "/MOK.1") +
                              " " + ShellQuote(keys + "/MOK.2") + " " + ShellQuote(plain) + " 2>&1";
  const int status = Common::CommandRunner::Current().Run(command, {}, nullptr);
  if (status != 0) TraceLog::Error("sign-file exited with %d for %s", status, plain.c_str());
  return status == 0;
}

bool SignCompressedFile(const std::string& signFile, const std::string& path,
                        const std::string& kind) {
  WorkingCopy copy(path);
  if (!copy.Create()) {
    TraceLog::Error("Cannot copy %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string plain = copy.Compressed();
  if (!DecompressModuleFile(plain, kind)) return false;
  copy.Decompressed();
  if (!RunSignFile(signFile, plain) || !CompressModuleFile(plain, kind)) return false;
  if (!copy.Replace()) {
    TraceLog::Error("Cannot replace %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// The name as a part of a find pattern that matches only itself: find's wildcards and its
// escape character in it are escaped.
std::string FindLiteral(const std::string& name) {
  std::string literal;
  for (const char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal;
}

// The module's regular files below the release's module tree, in find's order; false
// when find fails or finds nothing.
bool FindModuleFiles(const char* module, const std::string& release,
                     std::vector<std::string>& files) {
  // The pattern is quoted so that find, not the shell, expands it.
  const std::string command =
      "find " + ShellQuote(Path(Common::SystemPath::kLibModules) + "/" + release + "/") +
      " -name " + ShellQuote(FindLiteral(module) + ".ko*") + " -type f 2> /dev/null";
  TraceLog::Info("Find %s module.\nTry to run command: %s", module, command.c_str());
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  TraceLog::Info("ret: %d\nOutput: %s", status, output.c_str());
  std::vector<std::string> lines;
  SplitByChar(output, '\n', lines);
  for (std::string& line : lines) {
    if (!line.empty()) files.push_back(std::move(line));
  }
  return status == 0 && !files.empty();
}

}  // namespace

std::string FindSignFile(const std::string& release) {
  const std::string modules = Path(Common::SystemPath::kLibModules) + "/" + release;
  for (const std::string& tree : {Path(Common::SystemPath::kKernelSources) + "/" + release,
                                  modules + "/source", modules + "/build"}) {
    const std::string candidate = tree + "/scripts/sign-file";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool SignModuleFile(const std::string& signFile, const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  const std::string kind = CompressionKind(path);
  return kind.empty() ? RunSignFile(signFile, path) : SignCompressedFile(signFile, path, kind);
}

bool do_sign_kernel_module(const char* module) {
  const std::string release = GetKernelRelease();
  if (release.empty()) {
    LogSigningError("Cannot sign the {0} kernel module: system call uname failed", module,
                    MV_SITE("do_sign_kernel_module"));
    return false;
  }
  const std::string signFile = FindSignFile(release);
  if (signFile.empty()) {
    LogSigningError("Cannot sign the {0} kernel module: sign-file util missed", module,
                    MV_SITE("do_sign_kernel_module"));
    return false;
  }
  TraceLog::Info("%s util have been found", signFile.c_str());
  std::vector<std::string> files;
  if (!FindModuleFiles(module, release, files)) {
    LogSigningError("Cannot sign the {0} kernel module: not found in /lib/modules/", module,
                    MV_SITE("do_sign_kernel_module"));
    return false;
  }
  // Every file is tried; one that stays unsigned makes the module count as unsigned.
  bool allSigned = true;
  for (const std::string& file : files) {
    TraceLog::Info("Found %s module", file.c_str());
    if (!SignModuleFile(signFile, file)) {
      LogSigningError("Cannot sign the {0} kernel module", file, MV_SITE("run_sign_file"));
      allSigned = false;
    }
  }
  return allSigned;
}
