// Probe for the safe-close tests: runs one close scenario under the environment
// it was started with and prints "rc=<result> errno=<errno> traps=<count>".
//
//   safe_close_probe double        -> closes one descriptor twice
//   safe_close_probe fclose-badf   -> fclose of a stream whose descriptor is gone
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/linux/safe_close.h"

namespace {

volatile std::sig_atomic_t g_traps = 0;

void CountTrap(int) { g_traps = g_traps + 1; }

int Report(int rc, int error_number) {
  std::printf("rc=%d errno=%d traps=%d\n", rc, error_number, static_cast<int>(g_traps));
  return 0;
}

int DoubleClose() {
  const int fd = open("/dev/null", O_RDONLY);
  if (fd < 0 || SafeClose(fd) != 0) return 3;
  errno = 0;
  const int rc = SafeClose(fd);
  return Report(rc, errno);
}

int FcloseWithoutDescriptor() {
  std::FILE* stream = std::fopen("/dev/null", "r");
  if (stream == nullptr) return 3;
  close(fileno(stream));  // behind the stream's back
  errno = 0;
  const int rc = SafeFClose(stream);
  return Report(rc, errno);
}

int FcloseFailingFlush() {
  std::FILE* stream = std::fopen("/dev/full", "w");
  if (stream == nullptr) return 3;
  std::fputs("data that cannot be written", stream);
  errno = 0;
  const int rc = SafeFClose(stream);
  return Report(rc, errno);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* scenario = argv[1];
  if (std::strcmp(scenario, "double-trapped") == 0) {
    std::signal(SIGTRAP, CountTrap);
    return DoubleClose();
  }
  if (std::strcmp(scenario, "double") == 0) return DoubleClose();
  if (std::strcmp(scenario, "late-env") == 0) {
    setenv("TOLVANE_SAFE_CLOSE", "off", 1);  // too late: the mode was fixed before main
    return DoubleClose();
  }
  if (std::strcmp(scenario, "suspended") == 0 || std::strcmp(scenario, "resumed") == 0) {
    SafeCloseSuspendChecks();
    if (std::strcmp(scenario, "resumed") == 0) SafeCloseResumeChecks();
    return DoubleClose();
  }
  if (std::strcmp(scenario, "forked-child") == 0) {
    SetInForkedChild();
    return DoubleClose();
  }
  if (std::strcmp(scenario, "child-cleared") == 0) {
    SetInForkedChild();
    ClearInForkedChild();
    return DoubleClose();
  }
  if (std::strcmp(scenario, "fclose-badf") == 0) return FcloseWithoutDescriptor();
  if (std::strcmp(scenario, "fclose-full") == 0) return FcloseFailingFlush();
  return 2;
}
