// The trace log: line format, level gates, raw writes and the file routines beside it.
#include "run/log/trace_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "core/error/error.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;

// Pins the time zone for one test.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The old value is copied before setenv runs, as that call may invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    // A TZ that was not set leaves old_ empty and has to be removed again: glibc takes an empty TZ
    // as UTC, an absent one as the system's zone.
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

TEST(TraceLog, LinesCarryTheLocalTimeAColonAndTheText) {
  TimeZone zone("XYZ-1");  // one hour east of UTC all year
  CapturedLog log;
  TraceLog::Info("Start %i.%i.%i", 26, 11, 43601);
  TraceLog::Info("two\nlines");
  const std::string text = log.Text();
  // Length of the first line with its line feed. The second message holds a line feed itself, so
  // all the rest is taken as one piece.
  const std::size_t first = text.find('\n') + 1;
  EXPECT_TRUE(test_support::IsStampedLine(text.substr(0, first), "Start 26.11.43601\n")) << text;
  EXPECT_TRUE(test_support::IsStampedLine(text.substr(first), "two\nlines\n")) << text;
  // POSIX counts a TZ offset westward, so XYZ-1 shows in the stamp as +0100.
  EXPECT_NE(text.find("+0100:Start"), std::string::npos) << text;
}

struct GateCase {
  const char* name;
  int level;
  const char* expected;  // the letters of the calls that wrote a line
};

class TraceLogGates : public ::testing::TestWithParam<GateCase> {};

TEST_P(TraceLogGates, EachCallWritesOnlyAtOrAboveItsLevel) {
  CapturedLog log(GetParam().level);
  TraceLog::Error("E");
  TraceLog::Warning("W");
  TraceLog::Info("I");
  TraceLog::Debug("D");
  TraceLog::Write(2, "<raw>", 5);
  const std::string text = log.Text();
  std::string seen;
  // The colon and the line feed around a letter keep it apart from the stamp; the raw bytes have
  // neither. Letters are gathered in the order of this list, so the order of the lines themselves
  // is not checked.
  for (const char* mark : {":E\n", ":W\n", ":I\n", ":D\n", "<raw>"}) {
    if (text.find(mark) != std::string::npos) seen += mark[0] == ':' ? mark[1] : 'r';
  }
  EXPECT_EQ(seen, GetParam().expected) << text;
}

INSTANTIATE_TEST_SUITE_P(Levels, TraceLogGates,
                         ::testing::Values(GateCase{"Level0", 0, "E"}, GateCase{"Level1", 1, "EW"},
                                           GateCase{"Default", 2, "EWIr"},
                                           GateCase{"Debug", 3, "EWIDr"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceLog, NothingHappensWithoutAFile) {
  TraceLog::SetFile(nullptr);
  // Error passes the gate even at level 0, so only the missing file can keep this text from being
  // written.
  TraceLog::Error("nowhere");
  TraceLog::Write(0, "x", 1);
  EXPECT_EQ(TraceLog::File(), nullptr);
}

TEST(TraceLog, ErrorDumpWritesTheWholeChain) {
  CapturedLog log;
  Common::Error error(0x2E40004, u"outer", MV_ERROR_SITE("Dump"));
  error.SetReason(Common::Error(0x40011, u"inner", MV_ERROR_SITE("Dump")));
  TraceLog::ErrorDump(error);
  const std::string text = log.Text();
  EXPECT_NE(text.find(":Error:\n"), std::string::npos);
  EXPECT_NE(text.find("outer"), std::string::npos);
  EXPECT_NE(text.find("inner"), std::string::npos);
}

// The message of the one line a call wrote, without its time stamp.
std::string Message(const CapturedLog& log) {
  const std::string text = log.Text();
  // A stamp such as 2026-01-01T00:00:00+0000 takes 24 characters and the colon one more. A shorter
  // text comes back whole, so a failed comparison shows it.
  return text.size() > 25 ? text.substr(25) : text;
}

struct ValueCase {
  const char* name;
  std::function<void()> call;
  std::string message;  // with the line end
};

class TraceLogValues : public ::testing::TestWithParam<ValueCase> {};

// A value can never start a line of its own; the format's own line ends stay.
TEST_P(TraceLogValues, AreEscapedOneEventOneLine) {
  CapturedLog log;
  GetParam().call();
  EXPECT_EQ(Message(log), GetParam().message);
}

// A line feed inside a value, or at its end with another value next, comes out as a backslash and
// an n; before format text or the end of the format it stays. So %c%c|%c escapes its first line
// feed and keeps its last. With numbered arguments even the format's own line feed is escaped. A
// star takes an int ahead of the value: %*d with 3 and 7 pads 7 to three places.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceLogValues,
    ::testing::Values(
        ValueCase{"ForgedLineInAValue",
                  [] { TraceLog::Info("Cmd line opt:'%s'", "--tmp-dir=/x\n[Result] Success"); },
                  "Cmd line opt:'--tmp-dir=/x\\n[Result] Success'\n"},
        ValueCase{"FormatLineEndsStay", [] { TraceLog::Info("ret: %d\nOutput: %s", 0, "a\rb"); },
                  "ret: 0\nOutput: a\\rb\n"},
        ValueCase{"Numbers",
                  [] {
                    // The mixed widths show that each argument is read by its own type. 3.14159
                    // under %5.2f fills five places, hence the two spaces before 3.14, and 8 in
                    // octal is 10.
                    TraceLog::Info("%d %i %u %ld %lld %zu %x %X %o %5.2f %% %p", -1, 2, 3u, -4L,
                                   5LL, std::size_t{6}, 255u, 255u, 8u, 3.14159, nullptr);
                  },
                  "-1 2 3 -4 5 6 ff FF 10  3.14 % (nil)\n"},
        ValueCase{"WidthPrecisionAndStar",
                  [] { TraceLog::Info("[%-4s][%.2s][%*d][%.*s]", "ab", "xyz", 3, 7, 1, "qr"); },
                  "[ab  ][xy][  7][q]\n"},
        ValueCase{"CharacterValues", [] { TraceLog::Info("%c%c|%c", '\n', 'a', '\n'); },
                  "\\na|\n\n"},
        // A line feed ending a value stays when the format's own text follows it: the next
        // line cannot be the value's.
        ValueCase{"FinalLineFeedOfAValue",
                  [] { TraceLog::Info("ret: %d\nOutput: %s.", 0, "a\nb\n"); },
                  "ret: 0\nOutput: a\\nb\n.\n"},
        ValueCase{
            "AdjacentValuesCannotForgeALine",
            [] { TraceLog::Info("%s%s", "a\n", "2026-01-01T00:00:00+0000:[Result] Success"); },
            "a\\n2026-01-01T00:00:00+0000:[Result] Success\n"},
        ValueCase{"ErrnoText",
                  [] {
                    // %m takes no argument but reads errno, so nothing may come between this line
                    // and the call.
                    errno = ENOENT;
                    TraceLog::Info("failed: %m");
                  },
                  "failed: No such file or directory\n"},
        ValueCase{"NumberedArgumentsEscapeTheWholeLine",
                  [] { TraceLog::Info("%2$s\n%1$s", "a\nb", "c"); }, "c\\na\\nb\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceLog, ErrorDumpKeepsItsDetailLinesAndEscapesTheRest) {
  CapturedLog log;
  TraceLog::ErrorDump(Common::Error(0x2E40004, u"bad\rvalue",
                                    {Common::ErrorParam::Narrow("path", "/x\n[Result] Success")},
                                    MV_ERROR_SITE("Dump")));
  const std::string text = Message(log);
  EXPECT_EQ(text.rfind("Error:\nError 0x2e40004: bad\\rvalue\n| ", 0), 0u) << text;
  // The line feed in the value opens a new detail line, but behind a bar, so [Result] does not
  // stand at the start of a line.
  EXPECT_NE(text.find("\n| path: /x\n| [Result] Success\n"), std::string::npos) << text;
}

TEST(TraceLog, CopyFileCopiesTheStreamFromItsStart) {
  CapturedLog log;
  std::FILE* capture = std::tmpfile();
  std::fputs("rpm said\nthis\n", capture);
  // After fputs the stream stands at its end; unless CopyFile goes back to the start, it finds
  // nothing to copy.
  TraceLog::CopyFile(capture);
  std::fclose(capture);
  EXPECT_EQ(log.Text(), "rpm said\nthis\n");
}

// A tool that prints without end (a %post writing 100 MB on its standard error) leaves the
// first and the last 64 KiB in the log, cut to whole lines, and what lies between is one line.
std::FILE* LongCapture(int lines) {
  std::FILE* capture = std::tmpfile();
  for (int i = 0; i < lines; ++i) std::fprintf(capture, "line %07d of the scriptlet\n", i);
  return capture;
}

TEST(TraceLog, CopyFileKeepsTheHeadAndTheTailOfALongCapture) {
  constexpr int kLines = 40000;
  constexpr std::size_t kLine = 30;  // "line 0000000 of the scriptlet\n"
  std::FILE* capture = LongCapture(kLines);
  CapturedLog log;
  TraceLog::CopyFile(capture);
  std::fclose(capture);
  const std::string text = log.Text();
  // 65536 / 30 is 2184 whole lines, so each end keeps 65520 bytes, and of the 1200000 bytes
  // 1068960 are left out.
  const std::size_t kept = 65536 / kLine * kLine;  // whole lines of each end
  EXPECT_EQ(text.rfind("line 0000000 of the scriptlet\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - kLine), "line 0039999 of the scriptlet\n");
  const std::string leftOut =
      "[... " + std::to_string(kLine * kLines - 2 * kept) + " bytes of the output left out ...]\n";
  EXPECT_EQ(text.substr(kept, leftOut.size()), leftOut);
  EXPECT_EQ(text.size(), 2 * kept + leftOut.size());
}

TEST(TraceLog, CopyFileKeepsAllOfACaptureOfBothEndsLength) {
  std::FILE* capture = std::tmpfile();
  // Exactly as long as both ends together, so nothing is left out, and there is no line feed at
  // which to cut.
  const std::string whole(2 * 65536, 'x');
  std::fputs(whole.c_str(), capture);
  CapturedLog log;
  TraceLog::CopyFile(capture);
  std::fclose(capture);
  EXPECT_EQ(log.Text(), whole);
}

TEST(LogFiles, ReadFileFilteredShowsTheSameEndsOfALongCapture) {
  std::FILE* capture = LongCapture(40000);
  const std::string text = ReadFileFiltered(capture, nullptr);
  std::fclose(capture);
  EXPECT_EQ(text.rfind("line 0000000 of the scriptlet\n\n", 0), 0u);
  EXPECT_NE(text.find("\n\n[... 1068960 bytes of the output left out ...]\n\nline 00"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 31), "line 0039999 of the scriptlet\n\n");
  // The added line end makes 31 bytes of each 30, at most 135441 for both ends; the 100 leave room
  // for the line about the gap.
  EXPECT_LT(text.size(), 2u * 65536 * 31 / 30 + 100);
}

TEST(LogFiles, ReadFileFilteredCutsLeadingBlanksAndAddsALineEnd) {
  std::FILE* stream = std::tmpfile();
  std::fputs("  x\n\ty\nwarning: z\n", stream);
  EXPECT_EQ(ReadFileFiltered(stream, nullptr), "x\n\ny\n\nwarning: z\n\n");
  // The first call has read the stream to its end, so this one must start over by itself. A line
  // for which the function returns true is dropped.
  EXPECT_EQ(ReadFileFiltered(stream, [](const char* line) { return line[0] == 'w'; }),
            "x\n\ny\n\n");
  std::fclose(stream);
}

TEST(LogFiles, SwapFdsExchangesTwoDescriptors) {
  std::FILE* a = std::tmpfile();
  std::FILE* b = std::tmpfile();
  SwapFds(fileno(a), fileno(b));
  std::fputs("to a", a);
  // Buffered text goes wherever the descriptor points when it is flushed, so the flush has to come
  // before the descriptors are swapped back.
  std::fflush(a);
  SwapFds(fileno(a), fileno(b));
  std::rewind(b);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, 4, b), 4u) << "a's descriptor now writes into b's file";
  std::fclose(a);
  std::fclose(b);
}

}  // namespace
