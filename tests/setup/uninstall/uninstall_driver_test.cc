// The protected partition is asked of "tolvcmd", which is looked for first; what the
// uninstall's clean-up removes: the brand directories (the purge adds /etc), the
// product's trees and its lock files; HOME unset makes the hidden brand directory one of
// the root directory.
#include "setup/uninstall/uninstall_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/captured_log.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Checks the clean-up in two steps: what MakeCleanupLists derives from brand, home and purge flag
// is compared as plain lists, and the removal functions then run on hand-filled lists that point
// into temporary directories. The removal tests judge by what is left on disk and by the log
// lines, so each opens its log capture before the call. The last group redirects the tool search
// and the command runner to see how HasShelterArea turns a tool's presence, exit status and output
// into one answer.
struct ListsCase {
  const char* name;
  const char* home;
  bool purge;
  Lines brandDirs;
};

class CleanupListsTest : public ::testing::TestWithParam<ListsCase> {};

// Trees and lock files are the same in each case, so neither the home nor the purge flag may
// change them. The brand keeps its capital in the brand directories but is lower-cased in the
// trees, and the comparison is exact in spelling and order.
TEST_P(CleanupListsTest, NameTheBrandDirectoriesInOrder) {
  const CleanupLists lists = MakeCleanupLists("Tolvane", GetParam().home, GetParam().purge);
  EXPECT_EQ(lists.brandDirs, GetParam().brandDirs);
  EXPECT_EQ(lists.trees, (Lines{"/opt/tolvane", "/var/log/tolvane"}));
  EXPECT_EQ(lists.lockFiles, (Lines{"/tmp/tolvane_secenv.lock", "/tmp/.SharedMutex_tolvane_tape_db",
                                    "/tmp/.SharedMutex_Tolvane Scheduler2 LogFlagsSharedMutex"}));
}

const Lines kKept = {"/usr/lib/Tolvane", "/var/lib/Tolvane", "/var/log/Tolvane", "/var/run/Tolvane",
                     "/var/cache/Tolvane"};

// Takes the list by value, so kKept itself stays unchanged for the next case. The purge case gets
// seven entries: the hidden directory, the five of kKept, then /etc/Tolvane at the end.
Lines With(const std::string& first, Lines rest, const char* last = nullptr) {
  rest.insert(rest.begin(), first);
  if (last != nullptr) rest.push_back(last);
  return rest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanupListsTest,
    ::testing::Values(ListsCase{"Purge", "/root", true,
                                With("/root/.Tolvane", kKept, "/etc/Tolvane")},
                      ListsCase{"Keep", "/root", false, With("/root/.Tolvane", kKept)},
                      ListsCase{"HomeUnset", nullptr, false, With("/.Tolvane", kKept)}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty brand, a path such as "/usr/lib/" plus the brand would name the shared parent
// directory, so the list has to be empty even for a purge. A null home is stored as an empty text.
TEST(CleanupLists, WithoutABrandRemoveNoBrandDirectory) {
  EXPECT_TRUE(MakeCleanupLists("", "/root", true).brandDirs.empty());
  EXPECT_EQ(MakeCleanupLists("", "/root", true).home, "/root");
  EXPECT_EQ(MakeCleanupLists("", nullptr, true).home, "");
}

// The tree below HOME goes only when root owns that home: the HOME of the user who called
// sudo -E is theirs, and so is what they may swap in while it is removed.
TEST(CleanupTrees, ATreeBelowAHomeRootDoesNotOwnIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the home directory away";
  test_support::TempDir dir;
  const std::string home = dir.File("home");
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home + "/.Tolvane").c_str(), 0755), 0);
  test_support::WriteFileText(home + "/.Tolvane/settings", "kept");
  test_support::WriteFileText(dir.File("lock"), "");
  CleanupLists lists;
  lists.home = home;
  // The lists are filled by hand so that the removal stays inside the temporary directory. The
  // brand directory must lie below lists.home for the ownership check to concern it.
  lists.brandDirs = {home + "/.Tolvane"};
  lists.lockFiles = {dir.File("lock")};
  // Only the home itself changes owner; the directory below it still belongs to root. The refusal
  // therefore has to come from the owner of the home, not from that of the tree.
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  {
    // The block ends this capture before the second one starts, so the later check sees the text
    // of the second removal alone.
    test_support::CapturedLog log;
    RemoveCleanupTrees(lists);
    EXPECT_NE(log.Text().find(":Leaving '" + home + "/.Tolvane' alone: the home directory '" +
                              home + "' is not root's\n"),
              std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(test_support::ReadFileText(home + "/.Tolvane/settings"), "kept");
  EXPECT_NE(access(dir.File("lock").c_str(), F_OK), 0) << "the rest of the clean-up goes on";
  // The same lists run again with the home back in root's hands, which shows that the owner alone
  // made the difference. The lock file is already gone by now, and that must not stop the run.
  ASSERT_EQ(chown(home.c_str(), 0, 0), 0);
  test_support::CapturedLog log;
  RemoveCleanupTrees(lists);
  EXPECT_NE(access((home + "/.Tolvane").c_str(), F_OK), 0);
  EXPECT_NE(log.Text().find(":Removed '" + home + "/.Tolvane' with its contents, status 0\n"),
            std::string::npos)
      << log.Text();
}

// Keeping the configuration puts its files aside while the trees go and back afterwards;
// when they cannot be put aside, the tree holding them stays rather than losing them.
TEST(CleanupTrees, KeptFilesComeBackOrTheirTreeStays) {
  for (const bool keepDirectory : {true, false}) {
    SCOPED_TRACE(keepDirectory ? "keep directory made" : "no keep directory");
    test_support::FreshRun run;
    test_support::TempDir dir;
    // The parent "missing" is not created, so nothing can be stored there. This fails for root
    // too, whom directory permissions would not stop.
    const std::string tmp = keepDirectory ? dir.File("tmp") : dir.File("missing/tmp");
    if (keepDirectory) {
      ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    }
    test_support::ScopedSystemPath temp(Common::SystemPath::kDefaultTempDir, tmp);
    const std::string product = dir.File("lib/Tolvane");
    ASSERT_EQ(mkdir(dir.File("lib").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(product.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((product + "/AccountServer").c_str(), 0755), 0);
    test_support::WriteFileText(product + "/AccountServer/account_server.db", "accounts");
    test_support::WriteFileText(product + "/other", "goes");
    CleanupLists lists;
    // The second tree holds no kept file and must go in both rounds, whether or not the files of
    // the first could be put aside.
    lists.trees = {product, dir.File("lib/Gone")};
    ASSERT_EQ(mkdir(lists.trees[1].c_str(), 0755), 0);
    test_support::CapturedLog log;
    // The second kept file does not exist. It must neither hold its tree back nor be logged as one
    // that could not be kept.
    CleanUpKeeping(lists, {{product + "/AccountServer/", "account_server.db"},
                           {product + "/AccountServer/", "never_there.db"}});
    EXPECT_EQ(test_support::ReadFileText(product + "/AccountServer/account_server.db"), "accounts");
    EXPECT_NE(access(lists.trees[1].c_str(), F_OK), 0) << "a tree without kept files goes";
    // The unkept neighbour tells whether the tree was really removed: it is gone when the kept
    // file could be put aside, and still there when the whole tree had to stay. The kept file
    // alone looks the same in both rounds.
    EXPECT_EQ(access((product + "/other").c_str(), F_OK) == 0, !keepDirectory);
    EXPECT_EQ(log.Text().find("never_there.db', which could not be kept"), std::string::npos);
    EXPECT_EQ(log.Text().find("Leaving '" + product + "': it holds '" + product +
                              "/AccountServer/account_server.db', which could not be kept\n") !=
                  std::string::npos,
              !keepDirectory)
        << log.Text();
  }
}

// The flag says whether an executable tolvcmd can be found; status and output are what the runner
// answers to a command, and found is the expected result.
struct ShelterCase {
  const char* name;
  bool tool;
  int status;
  const char* output;
  bool found;
};

class ShelterArea : public ::testing::TestWithParam<ShelterCase> {
 protected:
  test_support::FreshRun run_;  // the tools found before and by the case are forgotten
};

TEST_P(ShelterArea, IsTheLabelInTheToolsDiskList) {
  test_support::TempDir dir;
  // Both the tool directories and PATH lead to the temporary directory, so a tolvcmd installed on
  // the machine cannot be found in the case without a tool.
  test_support::ScopedSystemPath tools(Common::SystemPath::kToolDirectories, dir.path() + "/");
  test_support::ScopedEnv path("PATH", dir.path());
  if (GetParam().tool) {
    test_support::WriteFileText(dir.File("tolvcmd"), "#!/bin/sh\n");
    chmod(dir.File("tolvcmd").c_str(), 0755);
  }
  test_support::RecordingRunner runner;
  runner.SetDefault(GetParam().status, GetParam().output);
  test_support::CapturedLog log;
  EXPECT_EQ(HasShelterArea(), GetParam().found);
  // The tool must be called by its full quoted path, exactly once. Without a tool no command may
  // run at all, although the runner would have answered with the label.
  const Lines expected =
      GetParam().tool ? Lines{"'" + dir.File("tolvcmd") + "' list disks 2>/dev/null"} : Lines{};
  EXPECT_EQ(runner.Lines(), expected);
}

// The label counts only with exit status 0: ToolFails prints it with status 1 and is still not
// found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShelterArea,
    ::testing::Values(ShelterCase{"Listed", true, 0, "Disk 1\n  TOLVANE SA  2 GB\n", true},
                      ShelterCase{"NotListed", true, 0, "Disk 1\n  NTFS 20 GB\n", false},
                      ShelterCase{"ToolFails", true, 1, "TOLVANE SA\n", false},
                      ShelterCase{"NoTool", false, 0, "TOLVANE SA\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
