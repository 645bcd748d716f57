/*
 * Starts a child process and learns over a status pipe whether the program was really executed.
 * ForkContext turns the request into strings and pointer arrays before the fork, ForkSnapshot
 * collects the pointers for the child, and ForkProcess makes the pipes, forks and reads the
 * report. The status pipe is close-on-exec: a successful exec closes it and the parent reads end
 * of file, while a failed step sends eight bytes that become an error. The snapshot owns nothing,
 * so the context must outlive it unchanged.
 */
#include "files/child/fork_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "files/child/child_errors.h"
#include "files/child/child_process.h"
#include "files/linux/user_info.h"
#include "files/posix/file_name.h"

extern char** environ;

namespace ChildProcess {
namespace {

constexpr const char* kSource = "enterprise/common/child_process/fork_process";

// execvp's search list when PATH is unset.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

// Resets to -1, so closing the same variable again does nothing and cleanup paths may overlap.
void CloseIfOpen(int& fd) {
  if (fd >= 0) SafeClose(fd);
  fd = -1;
}

// The names setenv refuses: with "A=B" as a name and "C" as its value, the entry "A=B=C" would set
// A instead.
bool ValidEnvironmentName(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos;
}

}  // namespace

NativeString MakeNativeString(const Common::String& text,
                              const std::vector<Common::String>& arguments) {
  NativeString s{text, text.empty() ? std::string() : ToSystemFileName(text)};
  // An empty result for non-empty text counts as a failed conversion, and is thrown here while no
  // child exists yet.
  if (!text.empty() && s.native.empty()) {
    throw MakePlatformError(MV_SITE("ConvertToNative"), arguments, "<unknown>", &text, EILSEQ);
  }
  return s;
}

// The step fills the upper half and errno the lower: step 5 with error 2 gives 0x0000000500000002.
std::uint64_t EncodeForkResult(const ForkResult& result) {
  return (static_cast<std::uint64_t>(result.step) << 32) | result.error;
}

ForkResult DecodeForkResult(std::uint64_t value) {
  return {static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value)};
}

ForkContext::ForkContext(std::vector<NativeString> arguments, NativeString workingDirectory,
                         std::map<std::string, NativeString> environment)
    : arguments_(std::move(arguments)),
      workingDirectory_(std::move(workingDirectory)),
      environment_(std::move(environment)) {
  // Iterates over the member, not the moved-from parameter: the pointers must lead into strings
  // that live as long as the context. From here on arguments_ must not change.
  for (NativeString& a : arguments_) {
    wideArguments_.push_back(a.wide);
    argumentPointers_.push_back(a.native.data());
  }
  argumentPointers_.push_back(nullptr);
  // Has to precede the candidates, which are built from the PATH found in these entries.
  BuildEnvironment();
  BuildExecCandidates();
}

ForkContext::~ForkContext() {
  for (int& fd : parentFds_) CloseIfOpen(fd);
}

void ForkContext::SetFile(int fd, NativeString file) {
  files_[fd] = std::move(file);
  // Taken from the stored string after the move, since a short string's characters move with its
  // object.
  filePointers_[fd] = files_[fd].native.c_str();
}

// Ownership of the descriptor passes to the caller; a second call gives -1, and the destructor
// closes those not taken.
int ForkContext::TakeParentFd(int fd) {
  const int taken = parentFds_[fd];
  parentFds_[fd] = -1;
  return taken;
}

// The inherited environment with each variable of the request set on top in order, the
// way setenv with overwrite would leave it; a name setenv refuses stops the edits there.
void ForkContext::BuildEnvironment() {
  // Root's children get root's HOME unless the request names one.
  const std::string home = HomeForChildren();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const bool inheritedHome = std::strncmp(*entry, "HOME=", 5) == 0;
    if (!inheritedHome || home.empty()) environmentEntries_.emplace_back(*entry);
  }
  if (!home.empty()) environmentEntries_.push_back("HOME=" + home);
  for (const auto& [name, value] : environment_) {
    if (!ValidEnvironmentName(name)) {
      // Not thrown here: the child reports it as its setenv step, after changing directory. The
      // map is sorted, so names before the bad one are set and later ones are not.
      environmentError_ = EINVAL;
      break;
    }
    // The "=" keeps PATH from matching an entry such as "PATHEXT=x".
    const std::string prefix = name + "=";
    bool replaced = false;
    for (std::string& entry : environmentEntries_) {
      if (entry.compare(0, prefix.size(), prefix) == 0) {
        entry = prefix + value.native;
        replaced = true;
        break;
      }
    }
    if (!replaced) environmentEntries_.push_back(prefix + value.native);
  }
  // Pointers are taken once the vector has stopped growing, because a reallocation would move the
  // strings and leave earlier pointers dangling.
  for (std::string& entry : environmentEntries_) environmentPointers_.push_back(entry.data());
  environmentPointers_.push_back(nullptr);
}

// A program name without '/' is tried in each directory of the child's PATH, as execvp
// does; an empty element stands for the working directory.
void ForkContext::BuildExecCandidates() {
  const std::string program = arguments_.empty() ? std::string() : arguments_[0].native;
  if (program.empty() || program.find('/') != std::string::npos) {
    // A name with '/' is the sole candidate. An empty name leaves none, and the child then reports
    // ENOENT.
    if (!program.empty()) execCandidates_.push_back(program);
  } else {
    std::string path = kDefaultPath;
    for (const std::string& entry : environmentEntries_) {
      if (entry.compare(0, 5, "PATH=") == 0) {
        path = entry.substr(5);
        break;
      }
    }
    // For "rpm", the path "/bin::/usr/bin" gives "/bin/rpm", "./rpm" and "/usr/bin/rpm". A path
    // that is set but empty gives just "./rpm".
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = path.find(':', start);
      std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
      execCandidates_.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const std::string& c : execCandidates_) execCandidatePointers_.push_back(c.c_str());
  shell_ = Common::GetSystemPath(Common::SystemPath::kBinDir) + "/sh";
  // Prepared now because the child may not allocate. For {"run", "-v"} it holds the shell, an
  // empty slot, "-v" and the closing null; the program's own name is dropped in favour of the
  // candidate's path.
  shellArguments_.push_back(shell_.data());
  shellArguments_.push_back(nullptr);  // the candidate, filled in by the child
  for (std::size_t i = 1; i < arguments_.size(); ++i) {
    shellArguments_.push_back(arguments_[i].native.data());
  }
  shellArguments_.push_back(nullptr);
}

}  // namespace ChildProcess

namespace ChildProcess {
namespace {

// A pipe whose ends are close-on-exec and above the standard descriptors, so that the
// child's dup2 onto 0-2 never meets one of them.
bool MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] > 2) continue;
    // Takes the lowest free descriptor from 3 up: ends {0, 3} become {4, 3} when 4 is free. If
    // that fails, the other end is closed too and errno survives the closing.
    const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    SafeClose(ends[i]);
    ends[i] = moved;
    if (moved < 0) {
      CloseIfOpen(ends[1 - i]);
      errno = saved;
      return false;
    }
  }
  return true;
}

// Ends start at -1, so CloseAll works however many pipes were made. There is no destructor;
// ForkProcess closes or hands over each end itself.
struct Pipes {
  int status[2] = {-1, -1};
  int std[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};

  void CloseAll() {
    for (int& fd : status) CloseIfOpen(fd);
    for (auto& ends : std) {
      for (int& fd : ends) CloseIfOpen(fd);
    }
  }
  // The child's end of descriptor fd: the read end for 0, the write end for 1 and 2.
  int& ChildEnd(int fd) { return std[fd][fd == 0 ? 0 : 1]; }
  int& ParentEnd(int fd) { return std[fd][fd == 0 ? 1 : 0]; }
};

Common::String StepFile(const ForkContext& context, std::uint32_t step) {
  switch (step) {
    case kStepOpenNull:
      return FromSystemFileName(Common::GetSystemPathC(Common::SystemPath::kDevNull));
    case kStepOpenStdIn:
      return context.WideFile(0);
    case kStepOpenStdOut:
      return context.WideFile(1);
    case kStepOpenStdErr:
      return context.WideFile(2);
    case kStepChdir:
      return context.WideWorkingDirectory();
    default:
      return {};
  }
}

// The range tests rely on the numeric order of the step constants, as does the child, which adds
// the descriptor number to a base step.
const char* StepCall(std::uint32_t step) {
  if (step >= kStepOpenNull && step <= kStepOpenStdErr) return "open";
  if (step >= kStepDupFile0 && step <= kStepDupPipe0 + 2) return "dup2";
  if (step == kStepChdir) return "chdir";
  if (step == kStepSetenv) return "setenv";
  if (step == kStepExec) return "execvp";
  return "<unknown>";
}

}  // namespace

ForkSnapshot::ForkSnapshot(ForkContext& context)
    : execCandidates(context.execCandidatePointers_.data()),
      execCandidateCount(context.execCandidatePointers_.size()),
      arguments(context.argumentPointers_.data()),
      shellArguments(context.shellArguments_.data()),
      workingDirectory(context.workingDirectory_.native.empty()
                           ? nullptr
                           : context.workingDirectory_.native.c_str()),
      environment(context.environmentPointers_.data()),
      environmentError(context.environmentError_),
      merge(context.merge_) {
  for (int fd = 0; fd < 3; ++fd) {
    inherit[fd] = context.inherit_[fd];
    filePointers[fd] = context.filePointers_[fd];
    pipes[fd] = context.pipes_[fd];
  }
}

Common::Error ReportError(const ForkContext& context, const ForkResult& result) {
  const Common::String file = StepFile(context, result.step);
  // Decided by the step and not by the text, so an error lacks "file" only where the step works on
  // no path.
  const bool has_file =
      (result.step >= kStepOpenNull && result.step <= kStepOpenStdErr) || result.step == kStepChdir;
  return MakePlatformError(MV_SITE("GetResultFromPipe"), context.WideArguments(),
                           StepCall(result.step), has_file ? &file : nullptr,
                           static_cast<int>(result.error));
}

// Blocks until the child executes its program or reports. The parent's own write end must be
// closed before, or end of file would never come.
Common::Error GetResultFromPipe(const ForkContext& context, int statusFd) {
  std::uint64_t report = 0;
  ssize_t n;
  do {
    n = read(statusFd, &report, sizeof report);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return {};
  if (n < 0) return MakeCommunicationError(MV_SITE("GetResultFromPipe"), errno);
  if (n != sizeof report) return MakeCommunicationError(MV_SITE("GetResultFromPipe"), 0);
  return ReportError(context, DecodeForkResult(report));
}

pid_t ForkProcess(ForkContext& context) {
  Pipes pipes;
  // Saves errno before closing can change it, and does not return.
  const auto fail = [&](const char* call) {
    const int error = errno;
    pipes.CloseAll();
    throw MakePlatformError(MV_SITE("ForkProcess"), context.WideArguments(), call, nullptr, error);
  };
  if (!MakePipe(pipes.status)) fail("pipe");
  for (int fd = 0; fd < 3; ++fd) {
    // A merged standard error gets no pipe; its ends stay -1 and so does the parent's descriptor.
    const bool wanted = context.pipes_[fd] && !(fd == 2 && context.merge_);
    if (wanted && !MakePipe(pipes.std[fd])) fail("pipe");
  }
  ResolveLibcCloseFunctions();  // the child must not enter the dynamic loader
  const ForkSnapshot snapshot(context);
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int child_ends[3] = {pipes.ChildEnd(0), pipes.ChildEnd(1), pipes.ChildEnd(2)};
    // Ends in _exit, so the child never reaches the parent's code below.
    snapshot.RunChild(child_ends, pipes.status[1]);
  }
  setpgid(pid, pid);  // also done by the child; whichever comes first
  CloseIfOpen(pipes.status[1]);
  for (int fd = 0; fd < 3; ++fd) {
    // A copy of a write end kept here would hold off end of file on captured output; a kept read
    // end would hide that the child closed its input.
    CloseIfOpen(pipes.ChildEnd(fd));
    // The context owns these from now on, so its destructor closes them if the report leads to a
    // throw.
    context.parentFds_[fd] = pipes.ParentEnd(fd);
    pipes.ParentEnd(fd) = -1;
  }
  Common::Error error = GetResultFromPipe(context, pipes.status[0]);
  CloseIfOpen(pipes.status[0]);
  if (error.Failed()) {
    // Collects the child that failed to start, so no zombie is left behind.
    WaitChild(pid, 0);
    throw error;
  }
  return pid;
}

}  // namespace ChildProcess
