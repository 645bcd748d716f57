// The desktop directory the entry hands the product's scripts: the user's XDG settings as
// they name it, and what those files may not do to a root run.
#include "setup/entry/desktop_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace {

using test_support::TempDir;
using test_support::WriteFileText;

struct DesktopCase {
  const char* name;
  const char* file;  // the user-dirs.dirs content; null: no file
  int result;
  const char* dir;  // relative to the home directory
};

class DesktopDir : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopDir, ReadsTheXdgDesktopLine) {
  TempDir home;
  std::filesystem::create_directories(home.File(".config"));
  std::filesystem::create_directories(home.File("Desktop"));
  if (GetParam().file != nullptr)
    WriteFileText(home.File(".config/user-dirs.dirs"), GetParam().file);
  std::string out;
  EXPECT_EQ(GetXdgDesktopDirOfHome(home.path(), out), GetParam().result);
  if (GetParam().result == 0) {
    EXPECT_EQ(out, home.File(GetParam().dir));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopDir,
    ::testing::Values(
        DesktopCase{"QuotedHome", "XDG_DOCUMENTS_DIR=\"x\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", 0,
                    "Desktop"},
        DesktopCase{"UnquotedKeepsItsLineEnd", "XDG_DESKTOP_DIR=$HOME/Desktop\n", 2, ""},
        DesktopCase{"NoLine", "# nothing\n", 2, ""}, DesktopCase{"NoFile", nullptr, 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is the invoking user's: what they put there cannot hold up the root run.
TEST(DesktopDir, AFifoADeviceOrAHugeFileIsNotRead) {
  TempDir home;
  std::filesystem::create_directories(home.File(".config"));
  const std::string file = home.File(".config/user-dirs.dirs");
  const std::function<void()> plants[] = {
      [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
      [&] { std::filesystem::create_symlink("/dev/zero", file); },
      [&] { WriteFileText(file, std::string(100000, '#') + "\nXDG_DESKTOP_DIR=\"$HOME\"\n"); }};
  for (const auto& plant : plants) {
    std::filesystem::remove(file);
    plant();
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(GetXdgDesktopDirOfHome(home.path(), out), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST(DesktopDir, UnknownUser) {
  std::string out = "x";
  EXPECT_EQ(GetXdgDesktopDir(4000000000u, out), 1);
  EXPECT_EQ(out, "");
}

}  // namespace
