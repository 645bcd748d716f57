// The safe-assert facility in this process under its default settings, stack
// line formatting, stack walks and debugger detection.
#include "core/diag/safe_assert.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/diag/stack_format.h"
#include "core/diag/trace.h"

namespace {

// The settings are read at the first report: make it the default ones.
const bool g_default_settings = [] {
  // This runs before main and so before any test. Inside a test it could come too late, as an
  // earlier test may already have made the first report.
  unsetenv("TOLVANE_SAFE_ASSERT");
  unsetenv("TOLVANE_SAFE_ASSERT_LOGFILE");
  return true;
}();

// Global because the hook is a plain function pointer and gets no context argument.
std::vector<std::string> g_events;

// Joins the call into one string, such as "5/0/27:no hook", so that a test can compare numbers and
// text together.
void RecordEvent(std::uint32_t level, std::uint32_t facility, std::uint32_t code,
                 const char* text) {
  g_events.push_back(std::to_string(level) + "/" + std::to_string(facility) + "/" +
                     std::to_string(code) + ":" + text);
}

class SafeAssertTest : public testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    SetSafeAssertHook(&RecordEvent);
  }
  // Puts back the hook the program starts with. The test of the starting hook would otherwise
  // depend on the order in which tests run.
  void TearDown() override { SetSafeAssertHook(&TraceTextA); }
};

TEST(SafeAssertHookTest, PointsAtTheTraceDispatchFromTheStart) {
  EXPECT_EQ(GetSafeAssertHook(), &TraceTextA);
}

TEST_F(SafeAssertTest, DefaultLogsMessageAndStackAndCarriesOn) {
  // The check must stay exactly two lines below this one, since its own line number is part of the
  // expected message.
  const int line = __LINE__ + 2;
  testing::internal::CaptureStderr();
  const bool held = MV_SAFE_ASSERT(1 + 1 == 3);
  const std::string err = testing::internal::GetCapturedStderr();

  // The macro gives the value of the condition. It stays false here even though the report itself
  // returns true under the default settings.
  EXPECT_FALSE(held);
  const std::string message = "Assertion failed: 1 + 1 == 3, file " + std::string(__FILE__) +
                              ", line " + std::to_string(line);
  EXPECT_EQ(err.rfind(message + "\n", 0), 0u) << err;
  EXPECT_GT(err.size(), message.size() + 1) << "stack lines follow";
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0], "5/0/27:" + message);
  EXPECT_EQ(g_events[1].rfind("5/0/27:", 0), 0u);
}

TEST_F(SafeAssertTest, ReportsTrueAndHeldConditionIsSilent) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(MV_SAFE_ASSERT(2 > 1));
  EXPECT_TRUE(SafeAssertFailed("x", "f", 1));
  testing::internal::GetCapturedStderr();
  // One failed check makes two hook calls, the message and the stack text. A report from the held
  // condition would add more.
  EXPECT_EQ(g_events.size(), 2u) << "only the failed check reports";
}

TEST_F(SafeAssertTest, LongMessageIsCutToItsBuffer) {
  const std::string expression(1000, 'e');
  testing::internal::CaptureStderr();
  SafeAssertFailed(expression.c_str(), "f", 1);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(g_events.empty());
  const std::string text = g_events[0].substr(std::string("5/0/27:").size());
  // The buffer holds 539 characters and the terminator. "Assertion failed: " takes 18 of them,
  // leaving 521 of the 1000 letters, and the file and line are lost entirely.
  EXPECT_EQ(text.size(), 539u);
  EXPECT_EQ(text, ("Assertion failed: " + expression).substr(0, 539));
}

TEST_F(SafeAssertTest, NullHookStillLogs) {
  SetSafeAssertHook(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(SafeAssertReport(nullptr, "f", 1, "no hook"));
  // Without an expression the message is logged as given, with no "Assertion failed" in front.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("no hook\n", 0), 0u);
}

struct LineCase {
  const char* name;
  const char* symbol;
  const char* expected;
};

class StackLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(StackLineTest, Formats) {
  char out[4096];
  FormatStackLine(GetParam().symbol, out, sizeof out);
  EXPECT_EQ(std::string(out), GetParam().expected);
}

// Mangled names are demangled, so _ZN5probe3RunEi becomes probe::Run(int), while plain C names
// stay as they are. A missing name or offset leaves its column blank, which keeps the lines
// aligned. Only the last pair of parentheses is taken apart: in "./a(b)(_Z1fv+0x2)" the module is
// "./a(b)" and the function f().
INSTANTIATE_TEST_SUITE_P(
    Lines, StackLineTest,
    testing::Values(LineCase{"Demangled", "./prog(_ZN5probe3RunEi+0x1f) [0x401234]",
                             "./prog                         ( probe::Run(int)                     "
                             "      + 0x1f  ) [0x401234]"},
                    LineCase{"PlainCName", "/lib/libc.so.6(__libc_start_main+0x85) [0x7f00]",
                             "/lib/libc.so.6                 ( __libc_start_main                   "
                             "      + 0x85  ) [0x7f00]"},
                    LineCase{"NoFunctionName", "./prog(+0x1234) [0x5555]",
                             "./prog                         (                                     "
                             "      + 0x1234) [0x5555]"},
                    LineCase{"NoOffset", "./prog(main) [0x1]",
                             "./prog                         ( main                                "
                             "              ) [0x1]"},
                    LineCase{"NoParentheses", "[0x401234]",
                             "[0x401234]                              "},
                    LineCase{"LastParenthesisCounts", "./a(b)(_Z1fv+0x2) [0x3]",
                             "./a(b)                         ( f()                                 "
                             "      + 0x2   ) [0x3]"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(StackLineTest, CutToTheBuffer) {
  char out[16];
  FormatStackLine("./prog(main+0x1) [0x1]", out, sizeof out);
  // 16 bytes leave room for 15 characters and the terminator, so the cut falls inside the padding
  // after the module name.
  EXPECT_EQ(std::string(out), std::string("./prog          ").substr(0, 15));
}

struct WalkRecord {
  std::vector<int> frames;
  int stop_after;
};

// Returning true asks for the next frame. With stop_after 2, the first call compares 1 < 2 and
// goes on, the second 2 < 2 and stops. The check on line is an EXPECT because a fatal ASSERT needs
// a function returning void.
bool RecordFrame(int frame, const char* line, void* context) {
  auto& record = *static_cast<WalkRecord*>(context);
  EXPECT_NE(line, nullptr);
  record.frames.push_back(frame);
  return static_cast<int>(record.frames.size()) < record.stop_after;
}

TEST(WalkStackTraceTest, CallsBackPerFrameUntilTold) {
  // 1000 lies far above the limit of 32 frames, so this record never stops the walk.
  WalkRecord all{{}, 1000};
  EXPECT_TRUE(WalkStackTrace(StackWalker{32, &RecordFrame, &all}));
  ASSERT_GE(all.frames.size(), 3u);
  for (std::size_t i = 0; i < all.frames.size(); ++i) EXPECT_EQ(all.frames[i], static_cast<int>(i));

  WalkRecord two{{}, 2};
  // False means that the callback ended the walk. Reaching the frame limit, as with 1 below, still
  // counts as a complete walk and gives true.
  EXPECT_FALSE(WalkStackTrace(StackWalker{32, &RecordFrame, &two}));
  EXPECT_EQ(two.frames.size(), 2u);

  WalkRecord limited{{}, 1000};
  EXPECT_TRUE(WalkStackTrace(StackWalker{1, &RecordFrame, &limited}));
  EXPECT_EQ(limited.frames.size(), 1u);

  WalkRecord none{{}, 1000};
  // A limit of zero gives false without a single callback.
  EXPECT_FALSE(WalkStackTrace(StackWalker{0, &RecordFrame, &none}));
  EXPECT_TRUE(none.frames.empty());
}

// Exit code of a child that asks whether it is traced: 1 yes, 0 no, 2 no ptrace.
int DebuggerAnswerInChild(bool traced) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Asking to be traced makes the parent the tracer without stopping the child, so one waitpid
    // is enough to collect its exit code.
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    _exit(IsDebuggerAttached() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(IsDebuggerAttachedTest, SeesATracer) {
  EXPECT_EQ(DebuggerAnswerInChild(false), 0);
  const int traced = DebuggerAnswerInChild(true);
  // Where ptrace is refused, the child never gets to ask the question, so there is no answer to
  // judge.
  if (traced == 2) GTEST_SKIP() << "ptrace is not permitted here";
  EXPECT_EQ(traced, 1);
}

}  // namespace
