// The setup program's resources as the test program carries them (the same archive as
// the program): the shipped names agree, and members are extracted privately.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/text/utf.h"
#include "files/xml/xml_reader.h"
#include "resource/resource_files.h"
#include "resource/string_resource.h"
#include "run/util/resource_extract.h"
#include "run/util/temp_file_list.h"
#include "run/util/trusted_dirs.h"
#include "support/captured_log.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::ReadFileText;
using test_support::TempDir;

// Checks the archive built into the program and the way its members reach the disk. Shipped values
// are read straight from the archive and compared with each other, and the same direct read
// supplies the expected content for extracted files. The extraction tests point HOME at a
// temporary directory, because a relative target goes into a private directory below the home, or
// below /tmp when others could change that home. A failed extraction ends the process, so those
// tests run it in a child and look at the exit status, the error output and the files left behind.
std::string MemberText(const char* name) {
  std::unique_ptr<si_file> file = OpenResourceFileA(name);
  // An unknown name gives an empty text, the same as an empty member.
  if (!file) return {};
  std::string text;
  char buffer[4096];
  std::uint64_t done = 0;
  do {
    // The count is tested after the append, so the last short block is kept; a count of 0 marks
    // the end, and a failed read stops the loop with what was read so far.
    file->Read(buffer, sizeof buffer, done);
    text.append(buffer, done);
  } while (done > 0 && !file->Failed());
  return text;
}

TEST(ShippedResources, ProductShortNameEqualsInstallXmlProductShort) {
  const char16_t* shortName = FindStringResource("product_short_name");
  ASSERT_NE(shortName, nullptr);
  std::unique_ptr<si_file> file = OpenResourceFileA("install.xml");
  ASSERT_TRUE(file);
  std::unique_ptr<XmlTag> root;
  // The position where parsing stopped, shown when the XML does not load.
  std::int32_t line = 0, column = 0;
  ASSERT_TRUE(LoadXml(root, *file, line, column)) << line << ":" << column;
  ASSERT_TRUE(root);
  std::string fromXml;
  for (const XmlTag* child : root->Children) {
    // An element without text has no first piece, so it is skipped before Text[0] is used.
    if (child->Name == "product_short" && !child->Text.empty()) {
      Utf16ToUtf8(fromXml, child->Text[0].c_str(), child->Text[0].size());
    }
  }
  std::string fromResource;
  Utf16ToUtf8(fromResource, shortName, kNoLimit);
  // The literal comes first because two equal but wrong names would satisfy the comparison below.
  EXPECT_EQ(fromResource, "KeepAndMend");
  EXPECT_EQ(fromXml, fromResource);
}

TEST(ShippedResources, InstallXmlCarriesTheProductFields) {
  const std::string xml = MemberText("install.xml");
  // The fields are matched as raw text, so spacing or attributes inside a tag would count as a
  // difference; the product code has to be present and empty.
  for (const char* field :
       {"<manufacturer>Tolvane</manufacturer>", "<product>Agent for Linux</product>",
        "<product_code></product_code>", "<version>26.11.43601</version>"}) {
    EXPECT_NE(xml.find(field), std::string::npos) << field;
  }
  EXPECT_EQ(xml.find("pdb_installer"), std::string::npos);
}

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because setenv may invalidate the pointer getenv returned. An unset HOME
    // leaves oldHome_ empty, which tells TearDown to unset it again.
    if (const char* home = std::getenv("HOME")) oldHome_ = home;
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    test_support::ResetRun();  // the run's temporary files go while HOME is the test's
    if (oldHome_.empty())
      unsetenv("HOME");
    else
      setenv("HOME", oldHome_.c_str(), 1);
  }
  // Outlives TearDown, as members are destroyed after it, so the directory still exists when the
  // run's files in it are removed.
  TempDir home_;
  std::string oldHome_;
};

TEST_F(Extraction, RelativeTargetsGoIntoAPrivateDirectoryRemovedWithTheRun) {
  EXPECT_TRUE(HasResource("install.xml"));
  EXPECT_FALSE(HasResource("no-such-member"));
  // The base is HOME itself; the private directory is made one level below it.
  EXPECT_EQ(GetExtractBaseDir(), home_.path());
  const std::string path = ExtractResource("install.xml", nullptr, false);
  const std::string dir = std::filesystem::path(path).parent_path();
  EXPECT_EQ(std::filesystem::path(dir).parent_path(), home_.path());
  EXPECT_EQ(std::filesystem::path(path).filename(), "install.xml");
  struct stat info {};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  // The mask includes the set-id and sticky bits, so the mode must be exactly 0700 with none of
  // them set.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFileText(path), MemberText("install.xml"));
  // Removes the private directory too, not only the file inside it.
  RunTempFiles().RemoveAll();
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(Extraction, AHomeOthersCanChangeIsNotUsed) {
  // A home directory of another user (sudo keeping HOME) or one that others may write to
  // would let them swap the private directory between the write and the load.
  ASSERT_EQ(chmod(home_.path().c_str(), 0777), 0);
  EXPECT_EQ(GetExtractBaseDir(), "/tmp");
  ASSERT_EQ(chmod(home_.path().c_str(), 0755), 0);
  EXPECT_EQ(GetExtractBaseDir(), home_.path());
  // Only root can give a directory away, so the owner check is left out for other users.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(home_.path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(GetExtractBaseDir(), "/tmp");
    // Gives the home back to root, so that cleaning up works on a directory of the user running
    // the test.
    ASSERT_EQ(chown(home_.path().c_str(), 0, 0), 0);
  }
}

TEST_F(Extraction, AScriptThatIsNotInTheArchiveIsNotRun) {
  CapturedLog log;
  // A missing script makes the call return false and log the reason, whereas extracting a missing
  // member directly ends the process.
  EXPECT_FALSE(RunFsguardCtlScript("fsguard_linux_ctl.sh", {"kstatus"}));
  EXPECT_NE(log.Text().find("fsguard_linux_ctl.sh is not found in resources"), std::string::npos);
}

using ExtractionDeathTest = Extraction;

TEST_F(ExtractionDeathTest, AMissingMemberEndsTheProgramWith255) {
  // The statement runs in a child process, so the exit does not stop the test program; the text is
  // a pattern matched against the child's error output.
  EXPECT_EXIT(ExtractResource("no-such-member", nullptr, false), ::testing::ExitedWithCode(255),
              "Failed to open file 'ZipData': no-such-member\nno-such-member\n");
}

// The recorder in place gets the failure after its text is printed, before the end.
TEST_F(ExtractionDeathTest, TheRecorderInPlaceGetsTheFailureBeforeTheEnd) {
  // The recorder is set inside the child, so the test program's own one stays as it was. The
  // anchors at both ends make the output exactly these lines in this order, with nothing printed
  // after the recorder's.
  EXPECT_EXIT(
      {
        UseExtractionFailureRecorder([](int status, const std::string& description) {
          std::fprintf(stderr, "recorded %d: %s\n", status, description.c_str());
        });
        ExtractResource("no-such-member", nullptr, false);
      },
      ::testing::ExitedWithCode(255),
      "^Failed to open file 'ZipData': no-such-member\nno-such-member\n"
      "recorded 255: Failed to open file 'ZipData': no-such-member\n$");
}

TEST_F(Extraction, ASecondExtractionOfTheSameTargetReplacesTheFirst) {
  const std::string first = ExtractResource("install.xml", nullptr, false);
  // The changed content shows whether the second call really writes or just returns the known
  // path.
  test_support::WriteFileText(first, "changed");
  const std::string second = ExtractResource("install.xml", nullptr, false);
  EXPECT_EQ(second, first);
  EXPECT_EQ(ReadFileText(second), MemberText("install.xml"));
}

TEST_F(Extraction, AnExistingAbsoluteTargetIsReplaced) {
  const std::string target = home_.File("taken");
  // The old file is long filler, so a write without truncation would leave some of it after the
  // new content.
  test_support::WriteFileText(target, std::string(100000, 'x'));
  EXPECT_EQ(ExtractResource("install.xml", target.c_str(), false), target);
  EXPECT_EQ(ReadFileText(target), MemberText("install.xml"));
}

TEST_F(ExtractionDeathTest, AnAbsoluteTargetThatIsALinkIsRefused) {
  const std::string kept = home_.File("kept");
  test_support::WriteFileText(kept, "mine");
  std::filesystem::create_symlink(kept, home_.File("link"));
  // The empty pattern accepts whatever is printed; what counts is the status and, below, the
  // untouched target of the link.
  EXPECT_EXIT(ExtractResource("install.xml", home_.File("link").c_str(), false),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(ReadFileText(kept), "mine");
  // The link's target does not exist, so opening it for creation through the link would make the
  // file; its absence afterwards shows that this did not happen.
  std::filesystem::create_symlink(home_.File("elsewhere"), home_.File("dangling"));
  EXPECT_EXIT(ExtractResource("install.xml", home_.File("dangling").c_str(), false),
              ::testing::ExitedWithCode(255), "");
  EXPECT_FALSE(std::filesystem::exists(home_.File("elsewhere")));
}

TEST_F(ExtractionDeathTest, AnAbsoluteTargetThatIsAFifoIsRefusedAtOnce) {
  // Opening a FIFO for writing normally blocks until a reader appears. None does here, so an
  // extraction that waited would hang the test.
  ASSERT_EQ(mkfifo(home_.File("fifo").c_str(), 0644), 0);
  EXPECT_EXIT(ExtractResource("install.xml", home_.File("fifo").c_str(), false),
              ::testing::ExitedWithCode(255), "");
}

struct BaseCase {
  const char* name;
  // Prepares the home directory given (inside a directory of the test) and returns the
  // value HOME gets.
  std::function<std::string(const std::string& dir)> home;
  bool accepted;  // whether the resolved home is the base; /tmp otherwise
  // Set for the cases that change an owner, which an ordinary user may not do.
  bool needsRoot;
};

class ExtractBase : public ::testing::TestWithParam<BaseCase> {};

// Only a home that nobody but root and this user can change on any level is used.
TEST_P(ExtractBase, IsTheHomeOnlyWhenTrustedAllTheWayDown) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir;
  // Fixes the mode of the level above, so the case's own directories decide the outcome.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string home = GetParam().home(dir.path());
  test_support::ScopedEnv env("HOME", home.c_str());
  char resolved[PATH_MAX];
  // The accepted base is compared in resolved form, so a link anywhere in the path, even above the
  // test's directory, does not upset the comparison. A home that was not created fails here.
  ASSERT_NE(realpath(home.c_str(), resolved), nullptr);
  EXPECT_EQ(GetExtractBaseDir(), GetParam().accepted ? std::string(resolved) : "/tmp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBase,
    ::testing::Values(BaseCase{"OwnDirectory",
                               [](const std::string& d) {
                                 mkdir((d + "/h").c_str(), 0755);
                                 return d + "/h";
                               },
                               true, false},
                      BaseCase{"WritableByOthers",
                               [](const std::string& d) {
                                 mkdir((d + "/h").c_str(), 0755);
                                 // A separate chmod is needed because the umask would strip the
                                 // write bits from mkdir's mode.
                                 chmod((d + "/h").c_str(), 0777);
                                 return d + "/h";
                               },
                               false, false},
                      BaseCase{"OtherUsersDirectory",
                               [](const std::string& d) {
                                 mkdir((d + "/h").c_str(), 0755);
                                 (void)chown((d + "/h").c_str(), 65534, 65534);
                                 return d + "/h";
                               },
                               false, true},
                      // A root-owned directory inside the user's own: the user can swap it.
                      BaseCase{"RootDirectoryInsideTheUsers",
                               [](const std::string& d) {
                                 // The home itself would pass; it is the level above it, given to
                                 // another user, that must lead to /tmp.
                                 mkdir((d + "/user").c_str(), 0755);
                                 mkdir((d + "/user/h").c_str(), 0755);
                                 (void)chown((d + "/user").c_str(), 65534, 65534);
                                 return d + "/user/h";
                               },
                               false, true},
                      // A link owned by the user that leads to a root directory: the link is
                      // resolved, and the directory holding it is the user's.
                      BaseCase{"UsersLinkToARootDirectory",
                               [](const std::string& d) {
                                 mkdir((d + "/rooted").c_str(), 0755);
                                 mkdir((d + "/user").c_str(), 0755);
                                 // The expected base is the rooted directory. Its path does not
                                 // run through the user's directory, so the owner of the link and
                                 // of the directory holding it does not count. lchown changes the
                                 // link itself, where chown would follow it and give the rooted
                                 // directory away.
                                 symlink((d + "/rooted").c_str(), (d + "/user/link").c_str());
                                 (void)lchown((d + "/user/link").c_str(), 65534, 65534);
                                 (void)chown((d + "/user").c_str(), 65534, 65534);
                                 return d + "/user/link";
                               },
                               true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
