// The trace dispatch and the logging front: codes, the threshold, the 8-bit
// widening, and that nothing is ever written or enabled.
#include "core/diag/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diag/logging.h"
#include "core/diag/safe_assert.h"
#include "core/error/error.h"

namespace {

// The value is the facility times 0x10000 plus the code, so facility 4 and code 0x17 make 0x40017.
// One row checks the join and both halves of the split.
struct CodeCase {
  std::uint32_t facility, code, value;
};

class TraceCodeTest : public testing::TestWithParam<CodeCase> {};

TEST_P(TraceCodeTest, SplitsAndJoins) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(MakeTraceCode(c.facility, c.code), c.value);
  EXPECT_EQ(TraceFacility(c.value), c.facility);
  EXPECT_EQ(TraceCodePart(c.value), c.code);
}

// The last row sets bit 31, so joining and splitting have to work on unsigned values: a signed
// shift back down would give a negative facility.
INSTANTIATE_TEST_SUITE_P(Codes, TraceCodeTest,
                         testing::Values(CodeCase{0, 27, 27}, CodeCase{4, 0x17, 0x40017},
                                         CodeCase{0x247, 0xFFFF, 0x247FFFF},
                                         CodeCase{0xFFFF, 0, 0xFFFF0000u}));

TEST(TraceLevelTest, StartsAtTwoAndIsReplaced) {
  EXPECT_EQ(GetTraceLevel(), 2);
  SetTraceLevel(6);
  EXPECT_EQ(GetTraceLevel(), 6);
  // The level outlives the test, so it goes back to 2; a repeated run in the same process would
  // otherwise fail the first check.
  SetTraceLevel(2);
}

TEST(TraceTextTest, WidensEachByteWithoutDecoding) {
  EXPECT_EQ(WidenTraceText("Ab"), u"Ab");
  EXPECT_EQ(WidenTraceText("\xC3\xA9"), std::u16string({0xC3, 0xA9}));  // not one UTF-8 "é"
  // A signed char holding 0xFF is -1 and would widen to 0xFFFF, so the byte has to pass through an
  // unsigned type first.
  EXPECT_EQ(WidenTraceText("\xFF"), std::u16string(1, 0xFF));
  EXPECT_EQ(WidenTraceText(""), u"");
  EXPECT_EQ(WidenTraceText(nullptr), u"");
}

TEST(TraceTextTest, EveryLevelGoesNowhere) {
  const Common::Error error(0x40001, "Cannot read.", MV_ERROR_SITE("Test"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int level = 1; level <= 6; ++level) {
    TraceText(level, 0, 27, u"text");
    TraceTextTo("module", level, 4, 1, u"text");
    TraceTextA(static_cast<std::uint32_t>(level), 0, 27, "text");
    TraceError(level, error);
    TraceErrorTo("module", level, error);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LoggingTest, NoChannelIsEnabled) {
  for (const char* channel : {"curl", "", "settings", "http"}) {
    for (int level = 0; level <= 6; ++level) EXPECT_FALSE(Logging::IsEnabled(channel, level));
  }
}

TEST(LoggingTest, TracerRecordIsFilledBeforeUse) {
  Logging::TracerRecord* record = Logging::GetTracer();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->tag, 4), "trsb");
  EXPECT_EQ(record->references.load(), 1);
  EXPECT_EQ(record->owns_implementation, 0);
  EXPECT_NE(dynamic_cast<Logging::DummyTracer*>(record->implementation), nullptr);

  // The two calls are paired, so the shared record ends at 1 as it began and a repeated run still
  // passes.
  record->AddRef(record);
  EXPECT_EQ(record->references.load(), 2);
  record->Release(record);
  EXPECT_EQ(record->references.load(), 1);

  const Common::Error error(0x2470001, "failed", MV_ERROR_SITE("Test"));
  testing::internal::CaptureStderr();
  record->ReportText(record, "curl", 4, "text");
  record->ReportTextW(record, "curl", 4, u"text");
  record->ReportError(record, "curl", 4, error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

std::vector<std::string> g_reports;

void RecordReport(std::uint32_t, std::uint32_t, std::uint32_t, const char* text) {
  g_reports.emplace_back(text);
}

TEST(LoggingTest, NullFormatIsReportedAndIgnored) {
  g_reports.clear();  // the test may run more than once in a process
  SetSafeAssertHook(&RecordReport);
  const Logging::SourceSite site{__FILE__, "Test", __LINE__};
  testing::internal::CaptureStderr();
  // A valid format goes first as a control: if it raised a report too, g_reports[0] below could
  // not be tied to the null format.
  Logging::LogPrintf(2, "curl", "%d %s", &site, 1, "x");
  EXPECT_TRUE(g_reports.empty());
  Logging::LogPrintf(2, "curl", nullptr, &site);
  testing::internal::GetCapturedStderr();
  // The hook is process-wide, so it is replaced before the ASSERT below, which can return early
  // and would leave RecordReport installed for later tests.
  SetSafeAssertHook(&TraceTextA);
  ASSERT_FALSE(g_reports.empty());
  // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
  // line number open.
  EXPECT_EQ(g_reports[0].rfind("Assertion failed: format, file ext/include/logging/log, line ", 0),
            0u)
      << g_reports[0];
}

}  // namespace
