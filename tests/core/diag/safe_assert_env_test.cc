// The actions chosen by TOLVANE_SAFE_ASSERT and TOLVANE_SAFE_ASSERT_LOGFILE, each
// checked in a fresh probe process (the settings are read once per process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/diag/probe_runner.h"
#include "support/temp_dir.h"

namespace {

// Runs the probe program once per table row, each time with its own assert settings, and checks
// how it ended, where the message went and which hook calls it echoed. The first group of tests
// collects the output through RunProbe. The second group traces the probe with ptrace, because the
// break actions show only when a debugger is attached. The message and the stack mark here must
// match the expression, file, line and function name in the probe's source.
constexpr const char* kMessage = "Assertion failed: x > 0, file probe.cc, line 42";
constexpr const char* kStackMark = "probe::CheckInNested()";

// Collects the texts between the probe's markers, counting only events with these three numbers.
// For "<<EVENT 5 0 27>>hello<<END>>" the opening marker is 16 characters long and the end is found
// at 21, so 21 - 0 - 16 gives the 5 characters of the text. The search then resumes at the closing
// marker. An event without one, as from a probe that died while printing, is dropped.
std::vector<std::string> Events(const std::string& out) {
  std::vector<std::string> events;
  const std::string open = "<<EVENT 5 0 27>>", close = "<<END>>";
  for (std::size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
    const std::size_t end = out.find(close, at);
    if (end == std::string::npos) break;
    events.push_back(out.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  return events;
}

// Gives an empty string if the file cannot be opened.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

enum class Where { Nowhere, Stderr, Stdout, File };

struct EnvCase {
  const char* name;
  const char* value;    // TOLVANE_SAFE_ASSERT, null: unset
  const char* logfile;  // TOLVANE_SAFE_ASSERT_LOGFILE, null: unset, "@file": a file in a temp dir
  int signal;           // 0: the probe exits
  int exit_code;        // 10: the report returned true, 11: false
  Where message;        // where the message line goes
  bool stack_lines;     // the stack lines follow it there
  int events;           // hook calls: the message, then the whole stack text
};

// gtest finds this by argument lookup and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class SafeAssertEnvTest : public testing::TestWithParam<EnvCase> {};

TEST_P(SafeAssertEnvTest, ReportFollowsTheSettings) {
  const EnvCase& c = GetParam();
  test_support::TempDir dir;
  // The file gets a first line before the probe runs, and the inner scope closes it. That line
  // later tells appending from overwriting, and shows that the file stays untouched when the log
  // goes elsewhere.
  const std::filesystem::path log_path = dir.File("assert.log");
  { std::ofstream(log_path) << "earlier line\n"; }
  EnvOverrides env;
  // A null value adds no override. ProbeEnvironment still removes an inherited variable, so the
  // "Unset" row differs from "Empty", where the variable exists with no text.
  if (c.value) env.emplace_back("TOLVANE_SAFE_ASSERT", c.value);
  if (c.logfile) {
    env.emplace_back("TOLVANE_SAFE_ASSERT_LOGFILE",
                     std::string(c.logfile) == "@file" ? log_path.string() : c.logfile);
  }
  const ProbeResult r = RunProbe(MV_SAFE_ASSERT_PROBE, {"failed"}, env);

  EXPECT_EQ(r.signal, c.signal) << r.err;
  // A probe ended by a signal has no exit code, so the 0 in the abort rows is not compared.
  if (c.signal == 0) {
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  }
  const std::string file_text = ReadFile(log_path);
  // Picks the one place where the row expects the message. Standard output cannot be required to
  // be empty otherwise, since the echoed events go there too.
  const std::string logged = c.message == Where::Stderr   ? r.err
                             : c.message == Where::Stdout ? r.out
                             : c.message == Where::File   ? file_text
                                                          : std::string();
  if (c.message != Where::Nowhere) {
    EXPECT_NE(logged.find(std::string(kMessage) + "\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(kStackMark) != std::string::npos, c.stack_lines) << logged;
    EXPECT_EQ(logged.find("WalkStackTrace"), std::string::npos) << "own frames are skipped";
  }
  if (c.message != Where::Stderr) {
    EXPECT_EQ(r.err, "");
  }
  if (c.message == Where::File) {
    EXPECT_EQ(file_text.rfind("earlier line\n", 0), 0u) << "appended";
  }
  if (c.message != Where::File) {
    EXPECT_EQ(file_text, "earlier line\n");
  }

  const std::vector<std::string> events = Events(r.out);
  // Has to stop the test on a mismatch, because the lines below index into the events.
  ASSERT_EQ(static_cast<int>(events.size()), c.events) << r.out;
  if (c.events >= 1) {
    EXPECT_EQ(events[0], kMessage);
  }
  if (c.events == 2) {
    EXPECT_NE(events[1].find(kStackMark), std::string::npos) << events[1];
    EXPECT_NE(events[1].find('\n'), std::string::npos) << "one frame per line";
    EXPECT_NE(events[1].back(), '\n');
  }
}

constexpr int kAbrt = SIGABRT;

// Numbers are read as hex with or without a prefix: "20" aborts just like "0x20". The rows show 4
// as log, 0x20 as abort and 0x40 as stack, so 0X4C is log and stack plus 8, which adds the events.
// A zero, -1 or an unknown word turns reporting off, and the report then returns false (exit code
// 11). Valid settings without any output still return true (10). A log file that cannot be opened
// sends the message to standard error.
INSTANTIATE_TEST_SUITE_P(
    Values, SafeAssertEnvTest,
    testing::Values(
        EnvCase{"Unset", nullptr, nullptr, 0, 10, Where::Stderr, true, 2},
        EnvCase{"Empty", "", nullptr, 0, 10, Where::Stderr, true, 2},
        EnvCase{"HexAbort", "0x20", nullptr, kAbrt, 0, Where::Nowhere, false, 0},
        EnvCase{"PlainHexAbort", "20", nullptr, kAbrt, 0, Where::Nowhere, false, 0},
        EnvCase{"UpperHexPrefix", "0X4C", nullptr, 0, 10, Where::Stderr, true, 2},
        EnvCase{"LogAbort", "log abort", nullptr, kAbrt, 0, Where::Stderr, false, 0},
        EnvCase{"UnknownWordSwitchesOff", "log banana", nullptr, 0, 11, Where::Nowhere, false, 0},
        EnvCase{"WordsAreCaseSensitive", "LOG", nullptr, 0, 11, Where::Nowhere, false, 0},
        EnvCase{"ZeroSwitchesOff", "0", nullptr, 0, 11, Where::Nowhere, false, 0},
        EnvCase{"MinusOneSwitchesOff", "-1", nullptr, 0, 11, Where::Nowhere, false, 0},
        EnvCase{"StackAloneIsSilent", "0x40", nullptr, 0, 10, Where::Nowhere, false, 0},
        EnvCase{"DebugHasNoOutput", "debug stack", nullptr, 0, 10, Where::Nowhere, false, 0},
        EnvCase{"BreakWithoutDebugger", "break", nullptr, 0, 10, Where::Nowhere, false, 0},
        EnvCase{"MsgBoxWithoutDebugger", "msgbox", nullptr, 0, 10, Where::Nowhere, false, 0},
        EnvCase{"EventOnly", "event", nullptr, 0, 10, Where::Nowhere, false, 1},
        EnvCase{"EventStack", "event  stack", nullptr, 0, 10, Where::Nowhere, false, 2},
        EnvCase{"LogStack", "log stack", nullptr, 0, 10, Where::Stderr, true, 0},
        EnvCase{"LogToStdout", "4", "stdout", 0, 10, Where::Stdout, false, 0},
        EnvCase{"LogToStderr", "4", "stderr", 0, 10, Where::Stderr, false, 0},
        EnvCase{"LogFileInMissingDir", "4", "/nonexistent-mv-dir/assert.log", 0, 10, Where::Stderr,
                false, 0},
        EnvCase{"LogFileNumberMode", "0x44", "@file", 0, 10, Where::File, true, 0},
        EnvCase{"LogFileWordMode", "log event", "@file", 0, 10, Where::File, false, 1}),
    [](const testing::TestParamInfo<EnvCase>& info) { return std::string(info.param.name); });

// Traces the probe like a debugger would and counts the breakpoint traps it takes.
struct TracedRun {
  // Stays false when the child could not be traced, which lets the test skip instead of fail.
  bool traced = false;
  int traps = 0;
  int exit_code = -1;
};

TracedRun RunTraced(const char* value, const char* mode) {
  EnvOverrides overrides{{"TOLVANE_SAFE_ASSERT", value},
                         {"ASAN_OPTIONS", "detect_leaks=0"}};  // the leak check needs ptrace
  std::vector<std::string> env = ProbeEnvironment(overrides);
  std::vector<std::string> args{MV_SAFE_ASSERT_PROBE, mode};
  // The pointers refer to the strings in args and env, so those must stay alive and unchanged
  // until the child has called execve.
  std::vector<char*> argv = PointerArray(args), envp = PointerArray(env);
  TracedRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    // From here on the parent is the tracer, and a successful execve stops the child with SIGTRAP.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  bool exec_stop_seen = false;
  // Each pass handles one stop or the end of the child. With "break", the first SIGTRAP is the
  // exec stop and only sets traced, the second raises traps to 1, and the loop then ends with exit
  // code 11.
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) break;
    // Signals other than SIGTRAP are handed on to the child, so that an abort, for instance, still
    // ends it.
    int deliver = WSTOPSIG(status);
    if (deliver == SIGTRAP) {
      run.traced = true;
      if (exec_stop_seen) ++run.traps;
      exec_stop_seen = true;
      deliver = 0;  // a debugger swallows the trap and lets the program go on
    }
    // The child stays stopped until this call. The signal number travels in a pointer argument,
    // hence the casts.
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return run;
}

struct TrapCase {
  const char* name;
  const char* value;
  const char* mode;
  int traps;
  int exit_code;
};

class SafeAssertDebuggerTest : public testing::TestWithParam<TrapCase> {};

TEST_P(SafeAssertDebuggerTest, TrapsOnlyWhenAsked) {
  const TrapCase& c = GetParam();
  const TracedRun run = RunTraced(c.value, c.mode);
  if (!run.traced) GTEST_SKIP() << "ptrace is not permitted here";
  EXPECT_EQ(run.traps, c.traps);
  EXPECT_EQ(run.exit_code, c.exit_code);
}

// Once a debugger has taken the trap the report returns false, so these rows exit with 11, where
// the same "break" without a debugger gives 10. "break abort" also exits normally, so the abort
// does not follow a trap that was taken. "msgbox" traps only if the report has an expression.
INSTANTIATE_TEST_SUITE_P(
    Values, SafeAssertDebuggerTest,
    testing::Values(TrapCase{"Break", "break", "failed", 1, 11},
                    TrapCase{"BreakBeforeAbort", "break abort", "failed", 1, 11},
                    TrapCase{"MsgBoxWithExpression", "msgbox", "failed", 1, 11},
                    TrapCase{"MsgBoxWithoutExpression", "msgbox", "noexpr", 0, 10},
                    TrapCase{"LogOnly", "log", "failed", 0, 10}),
    [](const testing::TestParamInfo<TrapCase>& info) { return std::string(info.param.name); });

}  // namespace
