// What the uninstall's clean-up removes: the brand directories (the purge adds /etc), the
// product's trees and its lock files; HOME unset makes the hidden brand directory one of
// the root directory.
#include "setup/uninstall/uninstall_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct ListsCase {
  const char* name;
  const char* home;
  bool purge;
  Lines brandDirs;
};

class CleanupListsTest : public ::testing::TestWithParam<ListsCase> {};

TEST_P(CleanupListsTest, NameTheBrandDirectoriesInOrder) {
  const CleanupLists lists = MakeCleanupLists("Tolvane", GetParam().home, GetParam().purge);
  EXPECT_EQ(lists.brandDirs, GetParam().brandDirs);
  EXPECT_EQ(lists.trees, (Lines{"/opt/tolvane", "/var/log/tolvane"}));
  EXPECT_EQ(lists.lockFiles, (Lines{"/tmp/tolvane_secenv.lock", "/tmp/.SharedMutex_tolvane_tape_db",
                                    "/tmp/.SharedMutex_Tolvane Scheduler2 LogFlagsSharedMutex"}));
}

const Lines kKept = {"/usr/lib/Tolvane", "/var/lib/Tolvane", "/var/log/Tolvane", "/var/run/Tolvane",
                     "/var/cache/Tolvane"};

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

TEST(CleanupLists, WithoutABrandRemoveNoBrandDirectory) {
  EXPECT_TRUE(MakeCleanupLists("", "/root", true).brandDirs.empty());
}

}  // namespace
