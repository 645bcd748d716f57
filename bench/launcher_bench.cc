// Cost of starting a trivial command through the process launcher (fork, descriptor sweep,
// environment, /bin/bash -c) against posix_spawn of the same command line.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "files/process/linux_process.h"

extern char** environ;

namespace {

constexpr const char* kCommand = "true";

void BM_LauncherRunTrivialCommand(benchmark::State& state) {
  for (auto _ : state) {
    if (LinuxExRunProcess(kCommand, true, nullptr) != 0) state.SkipWithError("launch failed");
  }
}
BENCHMARK(BM_LauncherRunTrivialCommand)->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnTrivialCommand(benchmark::State& state) {
  char bash[] = "/bin/bash";
  char dash_c[] = "-c";
  char command[] = "true";
  char* argv[] = {bash, dash_c, command, nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawn(&pid, bash, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_PosixSpawnTrivialCommand)->Unit(benchmark::kMicrosecond);

}  // namespace
