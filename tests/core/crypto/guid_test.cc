// GUID text form, parsing, the shape test and random (version 4) generation,
// including that generation fails rather than falls back when the kernel's
// generator is unavailable.
#include "core/crypto/guid.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/diag/trace.h"
#include "core/error/error.h"
#include "support/assert_recorder.h"

namespace {

// Checks a GUID's text form, parsing, shape test and generation against one shared sample, with
// tables of texts for parsing and shape. Failing calls get a GUID with known contents, so the
// tests can also show that it is left unchanged. Tests that provoke a failed check use the
// recording fixture and read its Reports(). The initializer here runs before main and unsets the
// assert variable, because that setting is read once per process and an inherited value could
// change what a failed check does. The last test works in a forked child, since a system call
// filter cannot be taken off again.
const bool g_default_settings = [] {
  unsetenv("TOLVANE_SAFE_ASSERT");
  return true;
}();

using GuidTest = test_support::CheckReportsTest;

// The 0x00 and 0x16 bytes need care: printing must keep the leading zero of each byte, giving 0016
// at the start of the last group.
const Common::Guid kSample{
    0x1B4E28BA, 0x2FA1, 0x41D2, {0x88, 0x3F, 0x00, 0x16, 0xD3, 0xCC, 0xA4, 0x27}};

TEST(GuidTextTest, CanonicalForm) {
  Common::Guid one;
  // Only Data1 is set, so the zeros expected below also show that a default-constructed GUID is
  // zeroed. The 1 is padded to eight digits.
  one.Data1 = 1;
  EXPECT_EQ(Common::Guid::ToString(one), "00000001-0000-0000-0000-000000000000");
  EXPECT_EQ(Common::Guid::ToString(kSample), "1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
}

struct ParseCase {
  const char* text;
  bool parses;
};

class GuidParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(GuidParseTest, ParsesOrLeavesUnchanged) {
  // Sevens match neither zero nor the sample, so a field written before parsing fails would show.
  // "1B4E28BA-2FA1", for example, has two good fields before it runs out.
  Common::Guid guid{7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
  const Common::Guid before = guid;
  EXPECT_EQ(Common::Guid::Parse(guid, GetParam().text), GetParam().parses);
  EXPECT_TRUE(GetParam().parses ? guid == kSample : guid == before);
}

// Parsing ignores letter case, blanks before a field and text after the last digit, but insists on
// dashes and on all the digits. The 0x case fails because the prefix counts toward the eight
// characters of the first field: 0x1B4E28 fills it, and the next character is B instead of a dash.
INSTANTIATE_TEST_SUITE_P(Texts, GuidParseTest,
                         testing::Values(ParseCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", true},
                                         ParseCase{"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
                                         ParseCase{" 1B4E28BA- 2FA1-41D2-883F-0016D3CCA427", true},
                                         ParseCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA427}trailing",
                                                   true},
                                         ParseCase{"0x1B4E28BA-2FA1-41D2-883F-0016D3CCA427", false},
                                         ParseCase{"{1B4E28BA-2FA1-41D2-883F-0016D3CCA427}", false},
                                         ParseCase{"1B4E28BA 2FA1 41D2 883F 0016D3CCA427", false},
                                         ParseCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA4", false},
                                         ParseCase{"1B4E28BA-2FA1", false}, ParseCase{"", false}));

// A plain TEST may share the name with the parameterized fixture, because gtest registers that one
// as Texts/GuidParseTest.
TEST(GuidParseTest, HexPrefixInsideTheWidth) {
  Common::Guid guid;
  // Fields may be shorter than their width if the dashes are there. The tail is read two digits at
  // a time: 0405 gives 4 and 5, and 060708090a0b gives 6 to 11.
  ASSERT_TRUE(Common::Guid::Parse(guid, "0x1-0x2-3-0405-060708090a0b"));
  EXPECT_TRUE(guid == (Common::Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));
}

TEST_F(GuidTest, ParseOfNullIsAFailedCheck) {
  Common::Guid guid = kSample;
  EXPECT_FALSE(Common::Guid::Parse(guid, nullptr));
  EXPECT_TRUE(guid == kSample);
  ASSERT_EQ(Reports().size(), 1u);
  // rfind with position 0 matches only at the start, which leaves the line number at the end of
  // the report open.
  EXPECT_EQ(Reports()[0].rfind("Assertion failed: t, file core/common/guid, line ", 0), 0u);
}

struct ShapeCase {
  const char* text;
  bool valid;
};

class GuidShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(GuidShapeTest, AcceptsExactlyTheTwoShapes) {
  // Streaming the text is fine for the null case too, as gtest prints a null C string as (null).
  EXPECT_EQ(Common::Guid::IsValidText(GetParam().text), GetParam().valid) << GetParam().text;
}

// A valid text has 36 characters, or 38 with both braces, and each separator may be a dash or a
// space. In 1B4E28BA02FA1 the length is right but a 0 stands where the separator belongs. This
// test and Parse disagree both ways: braces and spaces as separators pass here but do not parse,
// while trailing text parses but is rejected here.
INSTANTIATE_TEST_SUITE_P(Texts, GuidShapeTest,
                         testing::Values(ShapeCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", true},
                                         ShapeCase{"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
                                         ShapeCase{"1B4E28BA 2FA1 41D2 883F 0016D3CCA427", true},
                                         ShapeCase{"1B4E28BA-2FA1 41D2-883F 0016D3CCA427", true},
                                         ShapeCase{"{1B4E28BA-2FA1-41D2-883F-0016D3CCA427}", true},
                                         ShapeCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA42", false},
                                         ShapeCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA4270", false},
                                         ShapeCase{"1B4E28BA02FA1-41D2-883F-0016D3CCA427", false},
                                         ShapeCase{"1B4E28BA-2FA1-41D2-883F-0016D3CCA42G", false},
                                         ShapeCase{"{1B4E28BA-2FA1-41D2-883F-0016D3CCA427", false},
                                         ShapeCase{"{1B4E28BA-2FA1-41D2-883F-0016D3CCA427}x",
                                                   false},
                                         ShapeCase{"(1B4E28BA-2FA1-41D2-883F-0016D3CCA427)", false},
                                         ShapeCase{"", false}, ShapeCase{nullptr, false}));

TEST(GuidRoundTripTest, ParseRestoresToString) {
  Common::Guid parsed;
  ASSERT_TRUE(Common::Guid::Parse(parsed, Common::Guid::ToString(kSample).c_str()));
  EXPECT_TRUE(parsed == kSample);
}

TEST(GuidGenerateTest, RandomVersionFourGuidsAreDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Common::Guid guid;
    ASSERT_TRUE(Common::Guid::Generate(guid, 0));
    const std::string text = Common::Guid::ToString(guid);
    ASSERT_TRUE(Common::Guid::IsValidText(text.c_str())) << text;
    // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), which holds the version.
    // Index 19 is the first digit of the fourth, whose top two bits are binary 10, so it can only
    // be 8, 9, A or B.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    seen.insert(text);
  }
  // The set drops duplicates, so one repeated GUID would leave fewer than 200.
  EXPECT_EQ(seen.size(), 200u);
}

TEST_F(GuidTest, OtherKindsAreAFailedCheck) {
  Common::Guid guid = kSample;
  EXPECT_FALSE(Common::Guid::Generate(guid, 1));
  EXPECT_TRUE(guid == kSample);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].rfind("Assertion failed: false, file core/common/guid, line ", 0), 0u);
}

// Makes getrandom(2) fail with ENOSYS in this (child) process.
bool BlockGetrandom() {
  // The two numbers ending a jump say how many instructions to skip when it matches and when it
  // does not. The architecture is tested first because system call numbers depend on it, and other
  // architectures are allowed through. On a match, the call number decides between the ENOSYS
  // result and the final allow.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // An unprivileged process may install a filter only after it has set no-new-privileges, so the
  // order of the two calls matters.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(GuidGenerateTest, ThrowsWhenTheKernelGeneratorFails) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The child reports through its exit code and leaves with _exit, which keeps it from running
    // the exit handlers inherited from the test process.
    if (!BlockGetrandom()) _exit(3);
    Common::Guid guid = kSample;
    try {
      Common::Guid::Generate(guid, 0);
    } catch (const Common::Error& error) {
      // The error must carry the kernel's errno under "code", and the GUID must still hold the
      // sample.
      const bool expected =
          error.Code() == 6 && error.Reason().FindNumber("code") == ENOSYS && guid == kSample;
      _exit(expected ? 0 : 1);
    }
    _exit(2);  // no exception: a GUID from somewhere else
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit code is meaningful only if the child exited by itself, so this comes before the code
  // is read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "seccomp filters are not available here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong error, 2: no error";
}

}  // namespace
