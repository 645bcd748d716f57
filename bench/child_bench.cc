// Cost of starting a command with its output captured through the child-process launcher
// (status pipe, descriptor sweep, prepared environment, reader thread into a memory file)
// against posix_spawn with a pipe read in the same thread. 1,000 spawns each; compare the
// two times per spawn as a ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "files/child/child_process.h"
#include "files/util/memory_file.h"

extern char** environ;

namespace {

constexpr int kSpawns = 1000;

void BM_ChildProcessCaptured(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_ptr<Common::MemoryFile> out = Common::MemoryFile::Create();
    ChildProcess::CreateParams params;
    params.argv = {u"/bin/echo", u"hello"};
    params.stdOut = ChildProcess::MakePipeHandle(out);
    if (ChildProcess::Create(params)->Wait() != 0 || out->Size() != 6) {
      state.SkipWithError("launch failed");
      break;
    }
  }
}
BENCHMARK(BM_ChildProcessCaptured)->Iterations(kSpawns)->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnCaptured(benchmark::State& state) {
  char program[] = "/bin/echo";
  char word[] = "hello";
  char* argv[] = {program, word, nullptr};
  for (auto _ : state) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(ends[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    if (rc != 0 || out.size() != 6) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
  }
}
BENCHMARK(BM_PosixSpawnCaptured)->Iterations(kSpawns)->Unit(benchmark::kMicrosecond);

}  // namespace
