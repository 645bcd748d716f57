/*
 * Runs test steps in child processes and converts between text and the byte and UTF-16 types of
 * the code under test. Both child helpers keep one order: make a pipe, fork, close the parent's
 * write end, read to end of file, then wait. Reading comes before waiting because a child that
 * fills the pipe would block while the parent waited for its exit. A fresh process is marked by an
 * environment variable, set just before the same binary is executed again.
 */
#include "security_test_util.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config/security/security.h"
#include "config/security/security_errors.h"

namespace SecurityTest {
namespace {

constexpr const char* kSource = "tests/config/security";
constexpr const char* kFreshVariable = "MV_SECURITY_FRESH_CHILD";

// End of file comes only when every copy of the write end is closed, so callers close their own
// copy first. An interrupted read is retried; another error ends the text with what has arrived.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Calls Initialize every time and accepts kAlreadyInitialized as success, so no flag is kept here
// and a fixture may call this before each test.
void EnsureInitialized() {
  const Common::Error error = Security::Initialize(MV_SITE("EnsureInitialized"));
  if (error.Failed()) {
    ASSERT_EQ(error.Code(), Security::kAlreadyInitialized) << Narrow(error.GetText());
  }
}

FileUtils::BinaryData Bytes(const std::string& text) {
  FileUtils::BinaryData data;
  if (text.empty()) return data;
  data.bytes.reset(new std::uint8_t[text.size()]);
  data.size = text.size();
  std::copy(text.begin(), text.end(), data.bytes.get());
  return data;
}

std::string Text(const FileUtils::BinaryData& data) {
  return std::string(reinterpret_cast<const char*>(data.Data()), data.size);
}

// A 32-bit linear congruential generator that relies on unsigned wrap-around. The top byte of each
// state is used because the low bits of such a generator repeat after short periods. Equal size
// and seed give equal bytes.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2166136261u ^ seed;
  for (char& c : bytes) {
    state = state * 16777619u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string Narrow(const Common::String& text) {
  std::string out;
  // Works per UTF-16 unit, so a surrogate pair becomes two question marks.
  for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return out;
}

std::string InChild(const std::function<std::string()>& step) {
  int pipes[2];
  if (pipe2(pipes, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    std::string result;
    try {
      result = step();
    } catch (const Common::Error& error) {
      char text[32];
      std::snprintf(text, sizeof text, "error 0x%X", error.Code());
      result = text;
    }
    WriteAll(pipes[1], result);
    // _exit skips the exit handlers and the stdio flush, so output the parent had buffered before
    // the fork is not printed twice.
    _exit(0);
  }
  close(pipes[1]);
  const std::string result = ReadAll(pipes[0]);
  close(pipes[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return result;
}

bool InFreshProcess() { return std::getenv(kFreshVariable) != nullptr; }

void ExpectPassesInFreshProcess(const std::string& test) {
  int pipes[2];
  ASSERT_EQ(pipe2(pipes, O_CLOEXEC), 0);
  const std::string filter = "--gtest_filter=" + test;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Descriptors made by dup2 do not inherit close-on-exec: they survive execl, while both
    // original pipe ends close there.
    dup2(pipes[1], STDOUT_FILENO);
    dup2(pipes[1], STDERR_FILENO);
    setenv(kFreshVariable, "1", 1);
    execl("/proc/self/exe", "security_test", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipes[1]);
  const std::string output = ReadAll(pipes[0]);
  close(pipes[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Looked at before the status, because a skipped test also exits with 0.
  if (output.find("[  SKIPPED ] 1 test") != std::string::npos) {
    GTEST_SKIP() << test << " skipped itself:\n" << output;
  }
  // The exit status alone is not enough: a filter that matches no test can exit with 0 too, so the
  // output must also report one passed test.
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                      output.find("[  PASSED  ] 1 test") != std::string::npos;
  EXPECT_TRUE(passed) << test << " in a fresh process:\n" << output;
}

}  // namespace SecurityTest
