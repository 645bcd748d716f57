// FileErrorText: an error's own text, the table text of a file-layer code
// without text, and nothing for other codes.
#include "core/processor/file_error_text.h"

#include <gtest/gtest.h>

namespace {

// Runs FileErrorText and turns its ICU string into UTF-8, so that the tests can compare with plain
// literals. The table feeds it codes without text of their own; the other tests cover an error's
// own text, the empty error and an error with a reason.
std::string Text(const Common::Error& e) {
  std::string out;
  Processor::FileErrorText(e).toUTF8String(out);
  return out;
}

struct TextCase {
  const char* name;
  std::uint32_t code;
  const char* text;
};

class FileErrorTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(FileErrorTextTable, CodeWithoutText) {
  const Common::Error e(GetParam().code, MV_ERROR_SITE("Test"));
  EXPECT_EQ(Text(e), GetParam().text);
}

// 0x40018 lies between filled entries yet has no text, and 0x4001B is one past the last row with
// text; both give "". 0x50004 ends in the same 4 as DiskFull, so the upper part of the code has to
// be compared too.
INSTANTIATE_TEST_SUITE_P(
    Table, FileErrorTextTable,
    testing::Values(TextCase{"Read", 0x40001, "Error occurred while reading the file."},
                    TextCase{"DiskFull", 0x40004, "Disk is full."},
                    TextCase{"Busy", 0x40010, "Device is busy."},
                    TextCase{"Timeout", 0x40016, "Network disconnected by timeout."},
                    TextCase{"NoEntry", 0x40018, ""},
                    TextCase{"Recover", 0x4001A, "Failed to recover the file (folder)."},
                    TextCase{"PastTheTable", 0x4001B, ""}, TextCase{"OtherFacility", 0x50004, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileErrorTextTest, OwnTextWins) {
  EXPECT_EQ(Text(Common::Error(0x40004, u"No room left.", MV_ERROR_SITE("Test"))), "No room left.");
}

TEST(FileErrorTextTest, EmptyErrorAndReasonsAreNotLookedAt) {
  EXPECT_EQ(Text(Common::Error()), "");
  Common::Error outer(0x10001, MV_ERROR_SITE("Test"));
  // This reason would give "Disk is full." by itself, so the empty result shows that the lookup
  // stays with the outer error.
  outer.SetReason(Common::Error(0x40004, MV_ERROR_SITE("Test")));
  EXPECT_EQ(Text(outer), "");
}

}  // namespace
