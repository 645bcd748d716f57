/*
 * Runs shell command lines through LinuxExCreateProcess and reduces the child's wait status to one
 * int, its exit code or -1. A caller can simply wait, collect standard output through a
 * LaunchedCommand, or read it as a stdio stream. For streams, a table guarded by g_popen_mutex
 * maps the FILE* to the child's pid; PClose needs that entry to know which child to reap.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "core/threads/mutex.h"
#include "files/process/child_output.h"
#include "files/process/launched_command.h"
#include "files/process/linux_process.h"

namespace {

constinit Common::Mutex g_popen_mutex;

std::map<std::FILE*, int>& PopenTable() {
  static auto* table = new std::map<std::FILE*, int>;  // lives for the whole process
  return *table;
}

}  // namespace

int WaitPid(int pid) {
  int status = 0;
  int rc;
  do {
    rc = waitpid(pid, &status, 0);
  } while (rc == -1 && errno == EINTR);
  // The low seven bits are zero only after a normal exit: status 0x0300 gives 3, while 0x0009
  // (ended by signal 9) gives -1.
  if (rc != pid || (status & 0x7F) != 0) return -1;
  return (status >> 8) & 0xFF;
}

int WaitProcess(int pid) { return pid == -1 ? -1 : WaitPid(pid); }

int LinuxExRunProcess(const char* commandLine, bool cleanLibraryEnvironment,
                      const char* const* environmentEdits) {
  const int pid = LinuxExCreateProcess(commandLine, cleanLibraryEnvironment, nullptr, nullptr,
                                       environmentEdits);
  return pid == -1 ? -1 : WaitPid(pid);
}

int LinuxExRunProcessOutput(std::string& output, const char* commandLine,
                            bool cleanLibraryEnvironment, const char* const* environmentEdits) {
  output.clear();
  int out = 1;
  const int pid =
      LinuxExCreateProcess(commandLine, cleanLibraryEnvironment, nullptr, &out, environmentEdits);
  if (pid == -1) return -1;
  Common::LaunchedCommand child(pid, out, false);
  output = Common::ReadAllOutput(child);
  return child.Wait();
}

std::FILE* POpen(const std::string& commandLine, const char* /*mode*/,
                 const char* const* environmentEdits) {
  int out = 1;
  const int pid = LinuxExCreateProcess(commandLine.c_str(), true, nullptr, &out, environmentEdits);
  if (pid == -1) return nullptr;
  fcntl(out, F_SETFD, FD_CLOEXEC);
  std::FILE* stream = fdopen(out, "r");
  if (stream == nullptr) {
    SafeClose(out);
    WaitProcess(pid);
    return nullptr;
  }
  Common::LockGuard<Common::Mutex> lock(g_popen_mutex);
  PopenTable()[stream] = pid;
  return stream;
}

int PClose(std::FILE* stream) {
  int pid = -1;
  {
    Common::LockGuard<Common::Mutex> lock(g_popen_mutex);
    auto it = PopenTable().find(stream);
    if (it != PopenTable().end()) {
      pid = it->second;
      // Erased before the stream is closed: once it is closed, another thread's POpen may get the
      // same FILE* address and enter its own pid under it.
      PopenTable().erase(it);
    }
  }
  if (pid == -1) {
    MV_SAFE_ASSERT_AT("!\"ERROR file descriptor was not created by POpen\"",
                      "core/linex/linux_misc");
    return -1;
  }
  // Closing the read end first keeps a child that is blocked on a full pipe from holding up the
  // wait below.
  SafeFClose(stream);
  return WaitProcess(pid);
}
