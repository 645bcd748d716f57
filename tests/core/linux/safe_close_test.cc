// SafeClose and SafeFClose: ordinary closes, and the reaction to a descriptor
// that was not open under each TOLVANE_SAFE_CLOSE value (in probe processes,
// since the mode is fixed at start-up).
#include "core/linux/safe_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "core/diag/probe_runner.h"

namespace {

// Covers three layers: the parsing of a mode value as a plain function, real closes of pipe ends
// and streams inside the test process, and closes that go wrong inside a separate probe program.
// Each probe row names an environment value, a scenario and the expected ending; one test body
// starts the probe and compares the signal first, then exit code and output.
struct ModeCase {
  const char* value;
  SafeCloseMode mode;
};

class SafeCloseModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(SafeCloseModeTest, FromEnvironmentValue) {
  EXPECT_EQ(ParseSafeCloseMode(GetParam().value), GetParam().mode);
}

// The rows pin how a value is matched: "please-abort" gives Abort, so the word is found inside the
// value, and "abort,break" gives Break, so break wins when both are there. Case matters, as
// "ABORT" gives Off. Null and "" must stay apart: unset aborts, set but empty turns the reaction
// off.
INSTANTIATE_TEST_SUITE_P(Values, SafeCloseModeTest,
                         testing::Values(ModeCase{nullptr, SafeCloseMode::Abort},
                                         ModeCase{"abort", SafeCloseMode::Abort},
                                         ModeCase{"please-abort", SafeCloseMode::Abort},
                                         ModeCase{"break", SafeCloseMode::Break},
                                         ModeCase{"abort,break", SafeCloseMode::Break},
                                         ModeCase{"", SafeCloseMode::Off},
                                         ModeCase{"off", SafeCloseMode::Off},
                                         ModeCase{"ABORT", SafeCloseMode::Off}));

TEST(SafeCloseTest, ClosesAnOpenDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(SafeClose(fds[0]), 0);
  EXPECT_EQ(SafeClose(fds[1]), 0);
  // F_GETFD fails on a number that is not open, so -1 shows that the close reached the kernel.
  // Nothing may open a descriptor before these checks, because the kernel hands out the lowest
  // free number again.
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
}

TEST(SafeCloseTest, FClosesAStreamAndFlushesIt) {
  char path[] = "/tmp/mv_safe_close_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so closing the stream closes both and fd needs no close
  // of its own.
  std::FILE* stream = fdopen(fd, "w");
  ASSERT_NE(stream, nullptr);
  // Four bytes this short stay in the stdio buffer; finding them through the path afterwards shows
  // that the close flushed them.
  std::fputs("kept", stream);
  EXPECT_EQ(SafeFClose(stream), 0);
  std::FILE* in = std::fopen(path, "r");
  ASSERT_NE(in, nullptr);
  // Zero-filled and read one byte short of its size, so the text is terminated for the string
  // comparison.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 4u);
  EXPECT_STREQ(text, "kept");
  EXPECT_EQ(SafeFClose(in), 0);
  unlink(path);
}

TEST(SafeCloseTest, NullStreamIsAnErrorNotACrash) {
  // Cleared first, so that EINVAL below can come from this call alone.
  errno = 0;
  EXPECT_EQ(SafeFClose(nullptr), EOF);
  EXPECT_EQ(errno, EINVAL);
}

struct ProbeCase {
  const char* name;
  const char* value;  // TOLVANE_SAFE_CLOSE, null: unset
  const char* scenario;
  int signal;  // 0: the probe exits 0 and prints `out`
  const char* out;
};

// GoogleTest finds this overload by argument lookup and shows the row's name instead of the
// struct's raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class SafeCloseProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(SafeCloseProbeTest, ReactsAsConfigured) {
  const ProbeCase& c = GetParam();
  EnvOverrides env;
  // A null value adds no override, while an empty string adds one; the two rows expect different
  // endings.
  if (c.value) env.emplace_back("TOLVANE_SAFE_CLOSE", c.value);
  const ProbeResult r = RunProbe(MV_SAFE_CLOSE_PROBE, {c.scenario}, env);
  EXPECT_EQ(r.signal, c.signal) << r.out << r.err;
  // A run ended by a signal has no exit code or result line to compare, so `out` is left empty in
  // those rows.
  if (c.signal == 0) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.out) + "\n");
  }
}

constexpr const char* kBadfReturned = "rc=-1 errno=9 traps=0";

// In break mode the scenario decides the ending: "double-trapped" comes back with one trap
// counted, plain "double" dies of SIGTRAP. The last row runs in the default aborting mode and
// still returns: errno 28 is ENOSPC on Linux, a failed write and not a bad descriptor.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeCloseProbeTest,
    testing::Values(
        ProbeCase{"UnsetAborts", nullptr, "double", SIGABRT, ""},
        ProbeCase{"AbortAborts", "abort", "double", SIGABRT, ""},
        ProbeCase{"BreakTrapsAndReturns", "break", "double-trapped", 0, "rc=-1 errno=9 traps=1"},
        ProbeCase{"BreakUntrappedEndsTheProcess", "break", "double", SIGTRAP, ""},
        ProbeCase{"OtherValueReturns", "off", "double", 0, kBadfReturned},
        ProbeCase{"EmptyValueReturns", "", "double", 0, kBadfReturned},
        ProbeCase{"ModeIsFixedAtStartup", nullptr, "late-env", SIGABRT, ""},
        ProbeCase{"SuspendedChecksReturn", nullptr, "suspended", 0, kBadfReturned},
        ProbeCase{"ResumedChecksAbort", nullptr, "resumed", SIGABRT, ""},
        ProbeCase{"ForkedChildReturns", nullptr, "forked-child", 0, kBadfReturned},
        ProbeCase{"ClearedChildMarkAborts", nullptr, "child-cleared", SIGABRT, ""},
        ProbeCase{"FCloseOfClosedDescriptorAborts", nullptr, "fclose-badf", SIGABRT, ""},
        ProbeCase{"FCloseOfClosedDescriptorReturns", "off", "fclose-badf", 0, kBadfReturned},
        ProbeCase{"FCloseWriteErrorIsReturned", nullptr, "fclose-full", 0,
                  "rc=-1 errno=28 traps=0"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
