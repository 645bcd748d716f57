// The C library's version: from the name of the file libc.so.6 links to, from the rpm
// package that owns it, else from the library that runs this program.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "support/captured_log.h"
#include "support/recording_runner.h"
#include "support/rpm_db_question.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Common::SystemPath;
using test_support::RecordingRunner;
using test_support::ScopedSystemPath;
using test_support::TempDir;
using test_support::WriteFileText;

// Scripted answers are found by the text of the command, so this must equal the command the code
// runs, down to the quotes and blanks.
constexpr const char* kLdd = "/usr/bin/ldd '/bin/ls' 2>/dev/null";

// Imitates ldd for a program with several libraries. The line for libc is the third, after one
// without "=>" and one for another library, so the path is found by the library's name and not by
// its position.
std::string LddOutput(const std::string& libc) {
  return "\tlinux-vdso.so.1 (0x00007ffd)\n\tlibselinux.so.1 => /lib/libselinux.so.1 (0x7f1)\n"
         "\tlibc.so.6 => " +
         libc + " (0x00007f2)\n\t/lib64/ld-linux-x86-64.so.2 (0x7f3)\n";
}

// Uses no fixture and no scripted runner: real commands look at the real library, and the result
// must equal what the running library says of itself.
TEST(GlibcVersion, ThisMachineTellsItsOwnVersion) {
  test_support::CapturedLog log;
  const std::optional<std::string> version = GetGlibcVersion();
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, gnu_get_libc_version());
  EXPECT_NE(log.Text().find(":glibc version: " + *version + "\n"), std::string::npos);
  // Debian 12's libc.so.6 is a plain file no rpm package owns: only the fallback tells.
  if (test_support::ReadFileText("/etc/debian_version").rfind("12.", 0) == 0) {
    EXPECT_EQ(*version, "2.36");
  }
}

// Puts rpm and the lib64 library at paths in a temporary directory. Neither file exists at first,
// so a test that needs one creates it, and without that there is no rpm to ask.
class GlibcFixture : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
  TempDir dir_;
  RecordingRunner runner_;
  ScopedSystemPath rpm_{SystemPath::kRpmTool, dir_.File("rpm")};
  ScopedSystemPath libc64_{SystemPath::kLibc64, dir_.File("lib64/libc.so.6")};
};

// The target is the text stored in the link. It need not name an existing file, since the version
// is read from the text.
struct LinkCase {
  const char* name;
  const char* target;
  const char* version;  // null: the running library's
};

class GlibcLink : public GlibcFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(GlibcLink, TheLinkTargetNamesTheVersion) {
  const std::string libc = dir_.File("lib/libc.so.6");
  // Written just to create the directory "lib", because symlink does not make missing parents.
  WriteFileText(dir_.File("lib/placeholder"), "");
  ASSERT_EQ(symlink(GetParam().target, libc.c_str()), 0);
  runner_.Answer(kLdd, 0, LddOutput(libc));
  // "libc-2.17.so" without its "libc-" and ".so" leaves "2.17". A target with a directory in
  // front, one without a version and one too short for both parts tell nothing, and the running
  // library answers.
  EXPECT_EQ(GetGlibcVersion(),
            GetParam().version != nullptr ? GetParam().version : gnu_get_libc_version());
  EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{kLdd})) << "no rpm question for a link";
}

INSTANTIATE_TEST_SUITE_P(Cases, GlibcLink,
                         ::testing::Values(LinkCase{"Versioned", "libc-2.17.so", "2.17"},
                                           LinkCase{"Absolute", "/lib64/libc-2.17.so", nullptr},
                                           LinkCase{"Unversioned", "libc.so", nullptr},
                                           LinkCase{"Short", "abc", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlibcFixture, APlainFileIsNamedByItsRpmOwnerOrByTheRunningLibrary) {
  const std::string libc = dir_.File("lib/libc.so.6");
  WriteFileText(libc, "ELF");
  WriteFileText(dir_.File("rpm"), "#!/bin/sh\n");
  // The execute bit is what makes rpm count as present; the script's content is never run, as the
  // runner answers in its place.
  ASSERT_EQ(chmod(dir_.File("rpm").c_str(), 0755), 0);
  runner_.Answer(kLdd, 0, LddOutput(libc));
  test_support::AnswerRpmDbPath(runner_, dir_.path());  // rpm's database is there
  const std::string query = "'" + dir_.File("rpm") + "' -qf '" + libc + "' 2> /dev/null";
  runner_.Answer(query, 0, "glibc-2.17-326.el7_9.x86_64\nglibc-other\n");
  // A second answer to the same command: the first call gets the owner, the next one gets status
  // 1, and then the printed text is not taken for a package name.
  runner_.Answer(query, 1, "file is not owned by any package\n");
  // The first six characters, "glibc-", are dropped and the rest of the first line is kept with
  // its newline; the second line is not used.
  EXPECT_EQ(GetGlibcVersion(), "2.17-326.el7_9.x86_64\n") << "from the seventh character on";
  EXPECT_EQ(GetGlibcVersion(), gnu_get_libc_version()) << "not owned";
  ASSERT_EQ(chmod(dir_.File("rpm").c_str(), 0644), 0);
  EXPECT_EQ(GetGlibcVersion(), gnu_get_libc_version()) << "no rpm to ask";
  // The path of the database is asked once, before the first owner query, and not again for the
  // second. The last call ends after ldd because rpm has lost its execute bit.
  EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{kLdd, test_support::kRpmDbPathQuestion,
                                                       query, kLdd, query, kLdd}));
}

// Where rpm has no database its first question would make one: the owner is asked of an
// empty database of the run.
TEST_F(GlibcFixture, WithoutRpmsDatabaseTheOwnerIsAskedOfAnEmptyOne) {
  const std::string libc = dir_.File("lib/libc.so.6");
  WriteFileText(libc, "ELF");
  WriteFileText(dir_.File("rpm"), "#!/bin/sh\n");
  ASSERT_EQ(chmod(dir_.File("rpm").c_str(), 0755), 0);
  // Creates the directory in which the empty database is to be made.
  WriteFileText(dir_.File("tmp/placeholder"), "");
  test_support::ScopedSystemPath temp(Common::SystemPath::kDefaultTempDir, dir_.File("tmp"));
  runner_.Answer(kLdd, 0, LddOutput(libc));
  // The path rpm reports does not exist, and this makes the code add --dbpath to its query.
  test_support::AnswerRpmDbPath(runner_, dir_.File("home/.rpmdb"));
  EXPECT_EQ(GetGlibcVersion(), gnu_get_libc_version());
  const std::vector<std::string> lines = runner_.Lines();
  ASSERT_EQ(lines.size(), 3u);
  // Just the beginning is compared, because the directory's name goes on after "mvsetup-rpmdb."
  // with a part the test does not know.
  const std::string head =
      "'" + dir_.File("rpm") + "' -qf '" + libc + "' --dbpath '" + dir_.File("tmp/mvsetup-rpmdb.");
  EXPECT_EQ(lines[2].rfind(head, 0), 0u) << lines[2];
  // The query must not have created the database at rpm's own path.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("home/.rpmdb")));
}

TEST_F(GlibcFixture, WithoutAnLddAnswerTheLib64PathIsTaken) {
  WriteFileText(dir_.File("lib64/placeholder"), "");
  ASSERT_EQ(symlink("libc-2.12.so", dir_.File("lib64/libc.so.6").c_str()), 0);
  // ldd fails, so the library is looked for at the kLibc64 path, where the link made above gives
  // "2.12".
  runner_.Answer(kLdd, 1, "");
  EXPECT_EQ(GetGlibcVersion(), "2.12");
}

struct LddCase {
  const char* name;
  const char* output;
  const char* path;
};

class LddLookup : public ::testing::TestWithParam<LddCase> {};

// In "libz.so.1 => /lib/libz.so.1 (0x2)" the third word is the path. The name asked for is matched
// as a part, so "libz.so" finds "libz.so.1". The blank in the program's path shows that it is
// quoted for the shell.
TEST_P(LddLookup, TakesTheThirdWordOfTheFirstLineNamingTheLibrary) {
  RecordingRunner runner;
  runner.Answer("/usr/bin/ldd '/opt/my prog' 2>/dev/null", 0, GetParam().output);
  EXPECT_EQ(FindLibraryByLdd("libz.so", "/opt/my prog"), GetParam().path);
}

// The third word is not checked: "=> not found" gives "not", so a result that is not empty need
// not be a path. A line with fewer words, no matching line and no output all give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, LddLookup,
    ::testing::Values(
        LddCase{"Found",
                "\tlibm.so.6 => /lib/libm.so.6 (0x1)\n\tlibz.so.1 => /lib/libz.so.1 (0x2)\n",
                "/lib/libz.so.1"},
        LddCase{"FirstLineWins", "libz.so.1 => /a/libz.so.1 (1)\nlibz.so.1 => /b/libz.so.1 (2)\n",
                "/a/libz.so.1"},
        LddCase{"NotFoundIsTakenAsItStands", "libz.so.1 => not found\n", "not"},
        LddCase{"TooFewWords", "libz.so.1 =>\n", ""},
        LddCase{"Absent", "libm.so.6 => /x (1)\n", ""}, LddCase{"NoOutput", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
