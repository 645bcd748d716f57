#include "run/util/resource_extract.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/crypto/random.h"
#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "resource/resource_files.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/plain_lines.h"
#include "run/util/run_directories.h"
#include "run/util/temp_file_list.h"
#include "run/util/trusted_dirs.h"

namespace {

constexpr std::size_t kCopyBlock = 102400;
constexpr int kExtractionFailureStatus = 255;

ExtractionFailureRecorder g_recorder = nullptr;
const Common::RunValue kRecorder([] { g_recorder = nullptr; });

[[noreturn]] void EndExtraction(const char* what, const std::string& detail) {
  const std::string text = FormatTextArgs2(
      LocalText(GetMessageStringW(MSG_RESOURCE_OPEN_FAILED), 0), what, detail.c_str());
  Setup::PrintPlain(Setup::Stream::kError, text + "\n" + detail + "\n");
  if (g_recorder != nullptr) g_recorder(kExtractionFailureStatus, text);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(kExtractionFailureStatus);
}

// A relative target may not leave the extraction directory.
bool IsAcceptableRelativeTarget(std::string_view target) {
  if (target.empty()) return false;
  std::size_t start = 0;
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
    if (member.Failed()) return false;
    if (done == 0) return true;
    std::size_t written = 0;
    while (written < done) {
      const ssize_t n = write(fd, block.get() + written, done - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
  }
}

// The file as the loader sees it: its descriptor, so that the file loaded is the file
// written whatever happens to its name meanwhile. The descriptor stays open for the life of
// the process: the loader knows loaded objects by name, and the name of a closed descriptor
// would come back for the next library.
void LoadByDescriptor(Common::UniqueFd fd) {
  static auto* loaded = new std::vector<Common::UniqueFd>;
  const std::string path =
      Common::GetSystemPath(Common::SystemPath::kProcSelfFd) + "/" + std::to_string(fd.get());
  if (dlopen(path.c_str(), RTLD_LAZY) == nullptr) {
    const char* reason = dlerror();
    TraceLog::Error("dlopen error: %s.", reason != nullptr ? reason : "");
    return;
  }
  loaded->push_back(std::move(fd));
}

// A library of the target's file name (its soname) that the process has mapped already: a
// copy loaded as well would be a second instance of it, with a state of its own.
bool IsMappedAlready(const char* target) {
  const char* slash = std::strrchr(target, '/');
  const char* soname = slash != nullptr ? slash + 1 : target;
  if (dlopen(soname, RTLD_LAZY | RTLD_NOLOAD) == nullptr) return false;
  TraceLog::Info("%s is loaded already, its copy is not loaded", soname);
  return true;
}

void ApplyModeAndLoad(Common::UniqueFd fd, const char* name, const char* target,
                      bool checkLibrary) {
  if (std::strstr(target, ".so") != nullptr) {
    if (checkLibrary && !IsMappedAlready(target)) LoadByDescriptor(std::move(fd));
  } else if (std::strstr(name, ".txt") != nullptr) {
    fchmod(fd.get(), 0640);
  } else {
    fchmod(fd.get(), 0750);
  }
}

// The run's private directory: its path, and its descriptor, through which everything in
// it is created.
struct PrivateDirectory {
  std::string path;
  Common::UniqueFd fd;
};

PrivateDirectory& RunPrivateDirectory() {
  static auto* directory = new PrivateDirectory;
  return *directory;
}

// Still the directory this run made at its path: it is removed with the run's temporary
// files, after which a new one is made.
bool StillInPlace(const PrivateDirectory& directory) {
  if (!directory.fd) return false;
  struct stat own {};
  struct stat named {};
  return fstat(directory.fd.get(), &own) == 0 && own.st_nlink > 0 &&
         lstat(directory.path.c_str(), &named) == 0 && own.st_dev == named.st_dev &&
         own.st_ino == named.st_ino;
}

// A new directory "mvsetup-res.XXXXXX" of mode 0700 in the base directory, made and opened
// through the base directory's descriptor.
void MakePrivateDirectory(PrivateDirectory& directory) {
  std::string base = GetExtractBaseDir();
  Common::UniqueFd baseFd = OpenTrustedDirectory(base);
  if (!baseFd) {
    // The base changed since it was checked: the fallback that is checked the same way.
    base = Common::GetSystemPath(Common::SystemPath::kTmpDir);
    baseFd = OpenTrustedDirectory(base);
  }
  if (!baseFd) EndExtraction(base.c_str(), std::strerror(EPERM));
  if (base.back() != '/') base += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "mvsetup-res.XXXXXX";
    RandomizeTemplate(name);
    if (mkdirat(baseFd.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      EndExtraction((base + name).c_str(), std::strerror(errno));
    }
    Common::UniqueFd fd(
        openat(baseFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) EndExtraction((base + name).c_str(), std::strerror(errno));
    directory.path = base + name;
    directory.fd = std::move(fd);
    RunTempFiles().AddPrivateDirectory(directory.path);
    MarkRunDirectoryAlive(directory.path);
    return;
  }
  EndExtraction((base + "mvsetup-res.XXXXXX").c_str(), std::strerror(EEXIST));
}

PrivateDirectory& CurrentPrivateDirectory() {
  PrivateDirectory& directory = RunPrivateDirectory();
  if (!StillInPlace(directory)) MakePrivateDirectory(directory);
  return directory;
}

// The target in the private directory, new: an earlier file of ours under that name (a
// second extraction of the same member) is replaced.
Common::UniqueFd CreatePrivateFile(const PrivateDirectory& directory, const char* target) {
  unlinkat(directory.fd.get(), target, 0);
  return Common::UniqueFd(
      openat(directory.fd.get(), target, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

// An absolute target is created or truncated, never through a link, and must be a regular
// file (a FIFO planted there would block the run).
Common::UniqueFd CreateAbsoluteFile(const std::string& path) {
  Common::UniqueFd fd(
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd) return fd;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return Common::UniqueFd();
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ftruncate(fd.get(), 0) != 0) {
    return Common::UniqueFd();
  }
  return fd;
}

}  // namespace

bool HasResource(const char* name) { return name != nullptr && OpenResourceFileA(name) != nullptr; }

void RandomizeTemplate(std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[16] = {};
  ReadRandomBytes(bytes, sizeof bytes, false);
  std::size_t k = 0;
  for (std::size_t i = name.size(); i-- > 0 && name[i] == 'X';) {
    name[i] = kChars[bytes[k++ % sizeof bytes] % (sizeof kChars - 1)];
  }
}

std::string MakeRunPrivateDirectory(const std::string& base, const char* prefix) {
  std::string pattern = base;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  RunTempFiles().AddPrivateDirectory(pattern);
  MarkRunDirectoryAlive(pattern);
  return pattern;
}

ExtractionFailureRecorder UseExtractionFailureRecorder(ExtractionFailureRecorder recorder) {
  return std::exchange(g_recorder, recorder);
}

std::string GetExtractDir() { return CurrentPrivateDirectory().path; }

std::string ExtractResource(const char* name, const char* destination, bool checkLibrary) {
  if (name == nullptr) {
    MV_SAFE_ASSERT_AT("name", __FILE__);
    EndExtraction("ZipData", "");
  }
  const char* target = destination != nullptr ? destination : name;
  std::unique_ptr<si_file> member = OpenResourceFileA(name);
  if (!member) EndExtraction("ZipData", name);
  std::string path;
  Common::UniqueFd fd;
  if (target[0] == '/') {
    path = target;
    fd = CreateAbsoluteFile(path);
  } else {
    if (!IsAcceptableRelativeTarget(target)) EndExtraction(target, std::strerror(EINVAL));
    const PrivateDirectory& directory = CurrentPrivateDirectory();
    path = directory.path + "/" + target;
    fd = CreatePrivateFile(directory, target);
  }
  if (!fd) EndExtraction(path.c_str(), std::strerror(errno));
  if (!CopyMember(*member, fd.get())) {
    fd.reset();
    unlink(path.c_str());
    EndExtraction(path.c_str(), "the member cannot be copied");
  }
  ApplyModeAndLoad(std::move(fd), name, target, checkLibrary);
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
  command += " 2>&1";
  TraceLog::Info("Running script %s ...", command.c_str());
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  unlink(path.c_str());
  if (status == 0) {
    TraceLog::Info("Script status check OK <<%s>>", output.c_str());
    return true;
  }
  TraceLog::Info("Script status check failed <<%s>>", output.c_str());
  return false;
}
