// Removing trees through directory descriptors: everything below goes, links go as links and
// what they name stays, a missing tree is no error, a tree too deep is left with an error.
#include "files/linux/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::WriteFileText;

TEST(RemoveTree, RemovesEverythingBelowAndLinksAsLinks) {
  TempDir dir;
  const std::string outside = dir.File("outside");
  fs::create_directories(outside + "/kept");
  WriteFileText(outside + "/kept/file", "stays");
  const std::string tree = dir.File("tree");
  fs::create_directories(tree + "/a/b/c");
  WriteFileText(tree + "/a/b/c/f", "x");
  WriteFileText(tree + "/top", "y");
  fs::create_directory_symlink(outside, tree + "/a/link-to-dir");
  fs::create_symlink(outside + "/kept/file", tree + "/a/b/link-to-file");
  // The trailing slash is deliberate: the top must still be found and removed itself.
  const RemoveTreeResult result = RemoveTree(tree + "/");
  EXPECT_EQ(result.error, 0);
  // tree, a, b, c, f, top and the two links make 8. A link counts as one entry, and nothing below
  // outside is counted.
  EXPECT_EQ(result.removed, 8u);
  // symlink_status does not follow links, so even a dangling link left at this path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(test_support::ReadFileText(outside + "/kept/file"), "stays");
}

TEST(RemoveTree, TheTopMayBeAFileALinkOrMissing) {
  TempDir dir;
  fs::create_directories(dir.File("target"));
  WriteFileText(dir.File("target/f"), "stays");
  fs::create_directory_symlink(dir.File("target"), dir.File("link"));
  EXPECT_EQ(RemoveTree(dir.File("link")).removed, 1u);
  EXPECT_TRUE(fs::exists(dir.File("target/f"))) << "the link went, not what it names";
  WriteFileText(dir.File("file"), "x");
  EXPECT_EQ(RemoveTree(dir.File("file")).removed, 1u);
  // Even the parent is missing here, which counts as already removed: no error, nothing counted.
  const RemoveTreeResult missing = RemoveTree(dir.File("missing/deeper"));
  EXPECT_EQ(missing.error, 0);
  EXPECT_EQ(missing.removed, 0u);
  // RemoveTreeAt takes one plain name below the directory. The parent and names with a slash are
  // refused, although a/b does not even exist.
  EXPECT_EQ(RemoveTreeAt(AT_FDCWD, "..").error, EINVAL);
  EXPECT_EQ(RemoveTreeAt(AT_FDCWD, "a/b").error, EINVAL);
}

TEST(RemoveTree, ATreeTooDeepIsLeftWithAnError) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::create_directory(dir.File("tree"));
  fs::current_path(dir.File("tree"));
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(mkdir("d", 0755), 0);
    fs::current_path("d");
  }
  // The working directory is shared by the whole process, and it must not stay inside the tree
  // that is about to be removed.
  fs::current_path(before);
  const RemoveTreeResult result = RemoveTree(dir.File("tree"));
  EXPECT_EQ(result.error, ELOOP);
  EXPECT_TRUE(fs::exists(dir.File("tree/d")));
  // What remains is removed from deeper in, as any caller would.
  std::string middle = dir.File("tree");
  // Cuts the 300 levels in two: the first call removes level 150 and all below it, the second the
  // 149 levels left above. Each half stays within the depth that the whole exceeds.
  for (int i = 0; i < 150; ++i) middle += "/d";
  EXPECT_EQ(RemoveTree(middle).error, 0);
  EXPECT_EQ(RemoveTree(dir.File("tree")).error, 0);
  EXPECT_FALSE(fs::exists(dir.File("tree")));
}

}  // namespace
