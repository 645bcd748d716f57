// Version texts split into numbers and compared under the five conditions of package
// lists, and the C library test of the package model.
#include "engine/manager/versions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/recording_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

struct SplitCase {
  const char* text;
  std::vector<std::int32_t> parts;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, SkipsEmptyPiecesAndReadsEachAsAtoi) {
  // The leftover 99 shows that SplitVersion replaces the vector's contents: for the empty text the
  // result must be empty, not {99}.
  std::vector<std::int32_t> parts = {99};
  SplitVersion(GetParam().text, parts);
  EXPECT_EQ(parts, GetParam().parts) << GetParam().text;
}

// Pieces are cut at dots. "18-348" reads as 18 because atoi stops at the dash, "el6" and "x86_64"
// read as 0, and " 7" and "-2" show that atoi skips blanks and takes a sign.
INSTANTIATE_TEST_SUITE_P(Cases, Split,
                         ::testing::Values(SplitCase{"2.6.18-348", {2, 6, 18}},
                                           SplitCase{"3..1", {3, 1}}, SplitCase{".5.", {5}},
                                           SplitCase{"", {}},
                                           SplitCase{"2.6.32-754.el6.x86_64", {2, 6, 32, 0, 0}},
                                           SplitCase{" 7.-2.x", {7, -2, 0}}));

struct CompareCase {
  const char* condition;
  const char* used;
  const char* wanted;
  bool holds;
};

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, DecidesAtTheFirstDifferentPiece) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CompareVersions(ConditionCode(c.condition), c.used, c.wanted), c.holds)
      << c.used << " " << c.condition << " " << c.wanted;
}

// Pieces compare as numbers. When one list runs out first, the longer one is greater: 2.6 is below
// 2.6.0, and 2.6.32-754.el6.x86_64, split into 2, 6, 32, 0, 0, is above 2.6.32. The unknown
// condition "gt" holds neither for different nor for equal versions.
INSTANTIATE_TEST_SUITE_P(
    Cases, Compare,
    ::testing::Values(
        CompareCase{"be", "2.6.32-754.el6.x86_64", "2.6.32", true},
        CompareCase{"le", "2.6.32-754.el6.x86_64", "2.6.32", false},
        CompareCase{"b", "2.6.32-754.el6.x86_64", "2.6.32", true},
        CompareCase{"l", "2.6", "2.6.0", true}, CompareCase{"eq", "2.6", "2.6.0", false},
        CompareCase{"eq", "2.6.0", "2.6.0", true}, CompareCase{"le", "2.6.0", "2.6.0", true},
        CompareCase{"be", "2.6.0", "2.6.0", true}, CompareCase{"l", "2.6.0", "2.6.0", false},
        CompareCase{"b", "2.6.0", "2.6.0", false}, CompareCase{"eq", "", "", true},
        CompareCase{"l", "", "1.0", true}, CompareCase{"l", "2.17", "2.3.2", false},
        CompareCase{"l", "2.3.1", "2.3.2", true}, CompareCase{"gt", "1", "2", false},
        CompareCase{"gt", "1", "1", false}));

TEST(ConditionCodes, FollowTheOrderOfTheNames) {
  EXPECT_EQ(ConditionCode("l"), 1);
  EXPECT_EQ(ConditionCode("le"), 2);
  EXPECT_EQ(ConditionCode("eq"), 3);
  EXPECT_EQ(ConditionCode("be"), 4);
  EXPECT_EQ(ConditionCode("b"), 5);
  // Names outside the five give 0, and matching is case-sensitive, so "EQ" is as unknown as the
  // empty name.
  EXPECT_EQ(ConditionCode("EQ"), 0);
  EXPECT_EQ(ConditionCode(""), 0);
}

struct GlibcCase {
  const char* link;
  bool older;
};

class GlibcOlder : public ::testing::TestWithParam<GlibcCase> {};

TEST_P(GlibcOlder, ComparesTheRunningLibraryWith232) {
  test_support::TempDir dir;
  // The test creates no file for the link to point at, so the version has to come from the
  // target's name: libc-2.3.1.so gives 2.3.1. The ldd answer below leads to this link.
  ASSERT_EQ(symlink(GetParam().link, dir.File("libc.so.6").c_str()), 0);
  test_support::RecordingRunner runner;
  runner.Answer("/usr/bin/ldd '/bin/ls' 2>/dev/null", 0,
                "\tlibc.so.6 => " + dir.File("libc.so.6") + " (0x1)\n");
  EXPECT_EQ(IsGlibcOlderThan("2.3.2"), GetParam().older);
}

// An equal version is not older, and 2.17 is newer than 2.3.2 because 17 is compared with 3 as a
// number, not as text.
INSTANTIATE_TEST_SUITE_P(Cases, GlibcOlder,
                         ::testing::Values(GlibcCase{"libc-2.3.1.so", true},
                                           GlibcCase{"libc-2.3.2.so", false},
                                           GlibcCase{"libc-2.17.so", false}));

TEST(UsedVersions, TheKernelIsUnamesReleaseAtEachUse) {
  test_support::TempDir dir;
  test_support::ScopedSystemPath release(Common::SystemPath::kUnameRelease, dir.File("r"));
  test_support::WriteFileText(dir.File("r"), "2.6.32-754.el6.x86_64\n");
  EXPECT_EQ(GetUsedKernelVersion(), "2.6.32-754.el6.x86_64");
  // The file is rewritten between the calls, so a release remembered from the first one would show
  // here. Both reads also drop the trailing newline.
  test_support::WriteFileText(dir.File("r"), "6.1.0-18-amd64\n");
  EXPECT_EQ(GetUsedKernelVersion(), "6.1.0-18-amd64");
}

}  // namespace
