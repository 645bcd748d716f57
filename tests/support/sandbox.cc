#include "support/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/host_leftovers.h"
#include "support/temp_dir.h"

namespace test_support {
namespace fs = std::filesystem;

namespace {

// A whiteout (character device 0:0) in the upper directory hides the host's path; a
// directory the test made there already hides the host's entries below it as an opaque one.
void Hide(const std::string& upper, const std::string& path, const std::string& layer) {
  // The path where the host's links lead (/var/run is /run): a directory made for a link
  // of the host would stand in the link's place.
  const fs::path host =
      fs::weakly_canonical(fs::path(path).parent_path()) / fs::path(path).filename();
  const fs::path planted = layer.empty() ? fs::path() : fs::path(layer) / host.relative_path();
  // Only what the host (or the planted layer) has needs hiding. A whiteout below a
  // directory that exists in the upper layer alone is no whiteout to the overlay: it would
  // show as an entry nobody can remove, and its directories would appear inside.
  if (!fs::exists(fs::symlink_status(host)) &&
      (planted.empty() || !fs::exists(fs::symlink_status(planted)))) {
    return;
  }
  const fs::path at = fs::path(upper) / host.relative_path();
  std::error_code ignored;
  fs::create_directories(at.parent_path(), ignored);
  if (fs::is_directory(fs::symlink_status(at))) {
    setxattr(at.c_str(), "trusted.overlay.opaque", "y", 1, 0);
  } else if (!fs::exists(fs::symlink_status(at))) {
    mknod(at.c_str(), S_IFCHR | 0600, makedev(0, 0));
  }
}

int OpenOrNull(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  return fd >= 0 ? fd : open("/dev/null", O_RDWR | O_CLOEXEC);
}

}  // namespace

std::string SandboxResult::UpperPath(const std::string& path) const {
  return (fs::path(upper) / fs::path(path).relative_path()).string();
}

std::string SandboxResult::File(const std::string& path) const {
  return ReadFileText(UpperPath(path));
}

bool SandboxResult::Exists(const std::string& path) const {
  struct stat info {};
  if (lstat(UpperPath(path).c_str(), &info) != 0) return false;
  // A whiteout stands for a path removed (or hidden) inside.
  return !(S_ISCHR(info.st_mode) && info.st_rdev == makedev(0, 0));
}

std::set<std::string> WrittenInSandbox(const std::string& upper) {
  std::set<std::string> written;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(upper, error); it != fs::end(it);
       it.increment(error)) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0) continue;
    if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(0, 0)) continue;
    const std::string inside = "/" + it->path().lexically_relative(upper).string();
    if (S_ISDIR(info.st_mode)) {
      char opaque = 0;
      const bool madeAgain =
          lgetxattr(it->path().c_str(), "trusted.overlay.opaque", &opaque, 1) == 1 && opaque == 'y';
      if (!madeAgain && fs::is_directory(fs::symlink_status(inside))) continue;
    }
    written.insert(inside);
  }
  return written;
}

bool CanRunSandbox() { return geteuid() == 0; }

bool InSandboxChild() { return std::getenv("MV_SANDBOX_CHILD") != nullptr; }

namespace {

// The lines GoogleTest prints for a skip, with the reasons given: "<file>:<line>: Skipped",
// then the reason on the next line.
std::string SkipReasons(const std::string& out) {
  std::istringstream lines(out);
  std::string line, reasons;
  bool next = false;
  while (std::getline(lines, line)) {
    if (next && !line.empty()) reasons += line + " ";
    next = line.size() >= 7 && line.compare(line.size() - 7, 7, "Skipped") == 0;
  }
  return reasons;
}

}  // namespace

void RunTestInSandbox(const std::string& filter, const SandboxOptions& options,
                      const std::function<void(const std::string& upper)>& prepare) {
  if (InSandboxChild()) GTEST_SKIP() << "the rerun inside the sandbox runs " << filter;
  if (!CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  TempDir state;
  if (prepare) prepare(SandboxUpper(state.path()));
  SandboxOptions child = options;
  child.environment.push_back("MV_SANDBOX_CHILD=1");
  const SandboxResult run = RunInSandbox(
      state.path(), {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
      child);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  if (options.childMaySkip && run.status == 0 &&
      run.out.find("[  SKIPPED ]") != std::string::npos) {
    GTEST_SKIP() << SkipReasons(run.out);
  }
  EXPECT_NE(run.out.find("[  PASSED  ]"), std::string::npos) << run.out << run.err;
  // A filter that names no test passes nothing.
  EXPECT_EQ(run.out.find("[  PASSED  ] 0 tests"), std::string::npos) << filter;
  EXPECT_EQ(run.out.find("[  SKIPPED ]"), std::string::npos) << run.out << run.err;
}

std::string SandboxUpper(const std::string& state) {
  const std::string upper = fs::absolute(state).string() + "/upper";
  std::error_code ignored;
  fs::create_directories(upper, ignored);
  return upper;
}

std::vector<std::string> SandboxCommand(const std::string& state,
                                        const std::vector<std::string>& argv,
                                        const SandboxOptions& options) {
  const std::string upper = SandboxUpper(state);
  const std::string layer = options.hostLayer ? *options.hostLayer : HostLeftovers();
  // Where the tests' fakes keep their records: a host's records would mix with the run's.
  Hide(upper, "/mvtest", layer);
  for (const std::string& path : options.hidden) Hide(upper, path, layer);
  std::vector<std::string> command = {"/bin/bash",
                                      std::string(MV_SOURCE_DIR) + "/tests/sandbox.sh"};
  if (options.net) command.push_back("--net");
  if (!layer.empty()) {
    command.push_back("--layer");
    command.push_back(layer);
  }
  if (options.procModules) {
    const std::string table = fs::absolute(state).string() + "/proc-modules";
    WriteFileText(table, *options.procModules);
    command.push_back("--proc-modules");
    command.push_back(table);
  }
  command.push_back(fs::absolute(state).string());
  // A test binary run inside keeps the real registry places (see test_main.cc).
  command.push_back("/usr/bin/env");
  command.push_back("MV_TEST_IN_SANDBOX=1");
  command.insert(command.end(), options.environment.begin(), options.environment.end());
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

SandboxResult RunInSandbox(const std::string& state, const std::vector<std::string>& argv,
                           const SandboxOptions& options) {
  SandboxResult result;
  result.upper = SandboxUpper(state);
  std::vector<std::string> command = SandboxCommand(state, argv, options);
  // Output and input pass through files beside the upper directory: no pipe can fill up.
  const std::string io = fs::absolute(state).string() + "/io";
  fs::create_directories(io);
  WriteFileText(io + "/in", options.input);
  std::vector<char*> args;
  for (std::string& arg : command) args.push_back(arg.data());
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(OpenOrNull(io + "/in", O_RDONLY), 0);
    dup2(OpenOrNull(io + "/out", O_WRONLY | O_CREAT | O_TRUNC), 1);
    dup2(OpenOrNull(io + "/err", O_WRONLY | O_CREAT | O_TRUNC), 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadFileText(io + "/out");
  result.err = ReadFileText(io + "/err");
  return result;
}

const std::vector<std::string>& SetupProgramStatePaths() {
  static const std::vector<std::string> paths = {
      "/var/log/deepmirror-setup.log",
      "/var/log/TolvaneRemoteInstall/tolvinst2_bootstrap.out",
      "/opt/tolvane/Tolvinst2/tolvinst2_bootstrap.out",
      "/etc/Tolvane",
      // What the installer object reads of installed products: their uninstallers, the
      // agent core's version file, root's rpm database.
      "/usr/lib/Tolvane",
      "/opt/tolvane/var/ostrel",
      "/root/.rpmdb",
      // The product's own rpm database on Debian and its temporary resources.
      "/var/lib/Tolvane",
  };
  return paths;
}

std::string InstalledKernelHeaders() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/src", error)) {
    const std::string name = entry.path().filename();
    if (name.rfind("linux-headers-", 0) == 0 && name.size() > 6 &&
        name.compare(name.size() - 6, 6, "-amd64") == 0) {
      return entry.path();
    }
  }
  return {};
}

bool LinkKernelBuildTree(const std::string& state) {
  const std::string headers = InstalledKernelHeaders();
  utsname name{};
  if (headers.empty() || uname(&name) != 0) return false;
  // Below the host's links (/lib leads to usr/lib), so that the upper directory keeps them.
  const fs::path modules = fs::weakly_canonical("/lib/modules");
  const fs::path dir = fs::path(SandboxUpper(state)) / modules.relative_path() / name.release;
  std::error_code error;
  fs::create_directories(dir, error);
  fs::create_symlink(headers, dir / "build", error);
  return !error || error == std::errc::file_exists;
}

void InstallFake(const std::string& state, const FakeCommand& fake) {
  const std::string name = fs::path(fake.path).filename().string();
  std::string quotedOutput = "'";
  for (char c : fake.output) quotedOutput += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quotedOutput += "'";
  const std::string text =
      // One write a call, so that calls of fakes running at once never interleave.
      "#!/bin/bash\nmkdir -p /mvtest/calls\nmv_call_line=\n"
      "[ $# = 0 ] || mv_call_line=$(printf '%q ' \"$@\")\n"
      "printf '%s\\n' \"$mv_call_line\" >>/mvtest/calls/" +
      name + "\n" + fake.script + "\nprintf '%s' " + quotedOutput + "\nexit " +
      std::to_string(fake.status) + "\n";
  const std::string at =
      (fs::path(SandboxUpper(state)) / fs::path(fake.path).relative_path()).string();
  WriteFileText(at, text);
  fs::permissions(at, fs::perms(0755));
}

std::vector<std::string> FakeCalls(const SandboxResult& run, const std::string& name) {
  std::vector<std::string> calls;
  std::string text = run.File("/mvtest/calls/" + name);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == ' ') line.pop_back();
    calls.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return calls;
}

}  // namespace test_support
