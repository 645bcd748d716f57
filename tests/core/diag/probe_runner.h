// Runs a small probe program as a child with a chosen environment and collects
// its standard output, standard error and how it ended. Settings read once per
// process (TOLVANE_SAFE_ASSERT, TOLVANE_SAFE_CLOSE) are tested this way.
//
//   ProbeResult r = RunProbe(MV_SAFE_CLOSE_PROBE, {"double"}, {{"TOLVANE_SAFE_CLOSE", "off"}});
//   EXPECT_EQ(r.exit_code, 0);
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

struct ProbeResult {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  std::string out;
  std::string err;
};

// Variables the probes react to: always removed from the inherited environment,
// then set again from the overrides (nullopt: leave unset).
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline std::vector<std::string> ProbeEnvironment(const EnvOverrides& overrides) {
  static const char* const kControlled[] = {"TOLVANE_SAFE_ASSERT", "TOLVANE_SAFE_ASSERT_LOGFILE",
                                            "TOLVANE_SAFE_CLOSE"};
  std::vector<std::string> env;
  for (char** p = environ; *p != nullptr; ++p) {
    bool drop = false;
    for (const char* name : kControlled) {
      const std::size_t n = std::strlen(name);
      if (std::strncmp(*p, name, n) == 0 && (*p)[n] == '=') drop = true;
    }
    for (const auto& [name, value] : overrides) {
      if (std::strncmp(*p, name.c_str(), name.size()) == 0 && (*p)[name.size()] == '=') drop = true;
    }
    if (!drop) env.emplace_back(*p);
  }
  for (const auto& [name, value] : overrides) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

inline std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

inline void DrainPipes(int out_fd, int err_fd, ProbeResult& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

inline ProbeResult RunProbe(const std::string& program, std::vector<std::string> args,
                            const EnvOverrides& overrides) {
  std::vector<std::string> env = ProbeEnvironment(overrides);
  args.insert(args.begin(), program);
  std::vector<char*> argv = PointerArray(args);
  std::vector<char*> envp = PointerArray(env);
  int out_pipe[2], err_pipe[2];
  ProbeResult result;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};  // probes that abort must not leave core files
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  DrainPipes(out_pipe[0], err_pipe[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
