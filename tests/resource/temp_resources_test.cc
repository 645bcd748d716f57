// Temporary locations made in a test directory (the default path below /var/lib is
// used only in the sandbox tests): parents made, the directory private, an existing
// name refused, GUID names.
#include "resource/temp_resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "resource/resource_test_util.h"
#include "support/temp_dir.h"

namespace {

// Checks what PrepareLocation leaves on disk, which places it refuses, and the form of
// NewGuidString's names. Each directory test has its own TempDir, and Wide widens byte by byte, so
// paths must be ASCII.
Common::String Wide(const std::string& text) { return Common::String(text.begin(), text.end()); }

// Includes the set-id and sticky bits; a failed stat gives 0, which cannot pass for 0700.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrepareLocation, MakesMissingParentsAndAPrivateDirectory) {
  test_support::TempDir dir;
  const std::string base = dir.File("a/b/c");
  std::unique_ptr<rio_dir> made = PrepareLocation(Wide(base), u"X");
  ASSERT_TRUE(made);
  EXPECT_EQ(ToUtf8(made->GetDirPath()), base + "/X/");
  EXPECT_EQ(ModeOf(base + "/X"), 0700u);
}

TEST(PrepareLocation, ADirectoryThatExistsIsNotTakenOver) {
  test_support::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("X").c_str(), 0777), 0);
  try {
    PrepareLocation(Wide(dir.path()), u"X");
    FAIL() << "an existing directory was taken";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x40013u);
  }
}

TEST(PrepareLocation, ABaseThatIsAFileFails) {
  test_support::TempDir dir;
  test_support::WriteFileText(dir.File("file"), "x");
  EXPECT_THROW(PrepareLocation(Wide(dir.File("file")), u"X"), Common::Error);
}

TEST(NewGuidString, UpperCaseGuidsThatDiffer) {
  std::set<Common::String> seen;
  for (int i = 0; i < 1000; ++i) {
    const Common::String guid = NewGuidString();
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_TRUE(Common::Guid::IsValidText(ToUtf8(guid.c_str()).c_str()));
    // IsValidText is not relied on for case or braces: 36 characters leave room only for the bare
    // form with dashes, and this rules out lower-case digits.
    EXPECT_EQ(guid.find_first_of(u"abcdef{}"), Common::String::npos);
    seen.insert(guid);
  }
  // The set drops duplicates, so one repeated name would leave 999.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
